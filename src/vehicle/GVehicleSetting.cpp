#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

// The JSON form and the network codec both depend on the field list being complete.
static_assert(mq::json::FieldNames<GVehicleSetting>().size() == 76,
              "GVehicleSetting declares 76 fields");

}  // namespace mirquenta
