#pragma once
// NetworkSceneSingleton<T>: like SceneSingleton<T> (same lookup, same log line), for services that
// also receive the room networking service's callbacks.
#include "common/SceneSingleton.h"

namespace mirquenta {

// The component base that receives room-service callbacks.
using NetworkCallbacksBase = mq::Component;

template <class T>
class NetworkSceneSingleton : public SceneSingleton<T, NetworkCallbacksBase> {};

}  // namespace mirquenta
