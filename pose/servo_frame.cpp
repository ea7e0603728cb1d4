// Placeholder until the pose mapping lands.
#include "pose/servo_frame.h"

const ServoFrameTemplate SeatedServoTemplate = {};
const ServoFrameTemplate StandingServoTemplate = {};

ServoFrame MakeServoFrame(const PoseAngles&, bool, int16_t) { return ServoFrame{}; }

int16_t ServoFrameWord(const ServoFrame& frame, int word)
{
    return static_cast<int16_t>(frame.bytes[2 * word] | (frame.bytes[2 * word + 1] << 8));
}
