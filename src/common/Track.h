#pragma once
// The tracks: what the game stores and passes around to name a driving location (the preference
// "Track", a car record's CurrentTrack, the track selection). The numbers are stored and sent
// over the network, so they are fixed. SummerHills and Euroway have no scene.
#include "common/RecordEnum.h"

#define MQ_TRACK_MEMBERS(X) \
  X(TestTrack1, 0)          \
  X(AutumnHills, 1)         \
  X(DriftRink, 2)           \
  X(UrbanHighway, 3)        \
  X(SummerHills, 4)         \
  X(Darlingtom, 5)          \
  X(Daytoma, 6)             \
  X(BrisSpeedway, 7)        \
  X(VictoriaPark, 8)        \
  X(Macau, 9)               \
  X(AutumnHills2, 10)       \
  X(Curl, 11)               \
  X(Dockyard, 12)           \
  X(Cactus, 13)             \
  X(TrialStreet, 14)        \
  X(Euroway, 15)            \
  X(AutumnHills3, 16)       \
  X(DriftRink2, 17)

namespace mirquenta {

MQ_DEFINE_RECORD_ENUM(Track, MQ_TRACK_MEMBERS)

}  // namespace mirquenta
