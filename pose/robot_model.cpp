#include "pose/robot_model.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = 180.0 / kPi;

// Figure proportions, in units of the figure (the page's front figure / 100).
constexpr double kShoulderHalf = 0.45;
constexpr double kNeck = 0.45;
constexpr double kUpperArm = 0.6;
constexpr double kForearm = 0.54;
constexpr double kHipDrop = 1.05;
constexpr double kHipHalf = 0.26;
constexpr double kThigh = 0.62;
constexpr double kShank = 0.56;

float Single(double value)
{
    return static_cast<float>(value);
}

// The forward model: the library's sine and cosine are fine here, no word
// is made from it.
RobotArmDirections RobotArm(double p, double b, double f, double outward)
{
    const double pr = p / kDegrees;
    const auto along = [&](double abduction) {
        const double a = abduction / kDegrees;
        const double c = std::cos(a);
        return Vector4{Single(outward * std::sin(a)), Single(-c * std::cos(pr)), Single(-c * std::sin(pr)), 0.0f};
    };
    return {along(b), along(b + f)};
}

RobotFrontPoint Along(const RobotFrontPoint& from, const RobotFrontPoint& direction, double length)
{
    return {from.x + length * direction.x, from.y + length * direction.y};
}

// A direction in the picture at `degrees` from straight down, positive
// towards the picture's left (the robot's right seen from its front).
RobotFrontPoint FromDown(double degrees)
{
    const double a = degrees / kDegrees;
    return {-std::sin(a), std::cos(a)};
}

}  // namespace

RobotArmDirections RobotRightArm(const int16_t words[21])
{
    return RobotArm(words[15] / 10.0, 90.0 - words[16] / 10.0, words[17] / 10.0, 1.0);
}

RobotArmDirections RobotLeftArm(const int16_t words[21])
{
    return RobotArm(-words[18] / 10.0, 90.0 + words[19] / 10.0, -words[20] / 10.0, -1.0);
}

void RobotModelWords(const ServoFrame& delivered, const ServoFit& fit, int16_t words[21])
{
    words[0] = 0;
    for (int word = 1; word <= 20; ++word) {
        const ServoChannelFit& channel = fit.channels[word - 1];
        int32_t value = static_cast<int32_t>(ServoFrameWord(delivered, word)) - channel.trim;
        if (channel.invert)
            value = -value;
        if (value < INT16_MIN)
            value = INT16_MIN;
        if (value > INT16_MAX)
            value = INT16_MAX;
        words[word] = static_cast<int16_t>(value);
    }
}

uint32_t ServoLimitHeldChannels(const ServoFrame& delivered, const ServoFit& fit)
{
    uint32_t held = 0;
    for (int word = 1; word <= 20; ++word) {
        const ServoChannelFit& channel = fit.channels[word - 1];
        const int16_t value = ServoFrameWord(delivered, word);
        // The full word range is no limit of the fit's.
        if ((channel.min != INT16_MIN && value == channel.min) || (channel.max != INT16_MAX && value == channel.max))
            held |= 1u << word;
    }
    return held;
}

RobotFrontPoint RobotFrontDirection(const Vector4& direction)
{
    return {-static_cast<double>(direction.x), -static_cast<double>(direction.y)};
}

RobotFrontFigure RobotFrontView(const int16_t words[21], bool seated)
{
    RobotFrontFigure figure;
    figure.shoulderCentre = {0.0, 0.0};
    // w12 leans the head towards the robot's left: the picture's right.
    const double lean = words[12] / 10.0 / kDegrees;
    figure.head = {kNeck * std::sin(lean), -kNeck * std::cos(lean)};

    figure.shoulderRight = {-kShoulderHalf, 0.0};
    figure.shoulderLeft = {kShoulderHalf, 0.0};
    const RobotArmDirections right = RobotRightArm(words);
    const RobotArmDirections left = RobotLeftArm(words);
    figure.elbowRight = Along(figure.shoulderRight, RobotFrontDirection(right.upperArm), kUpperArm);
    figure.wristRight = Along(figure.elbowRight, RobotFrontDirection(right.forearm), kForearm);
    figure.elbowLeft = Along(figure.shoulderLeft, RobotFrontDirection(left.upperArm), kUpperArm);
    figure.wristLeft = Along(figure.elbowLeft, RobotFrontDirection(left.forearm), kForearm);

    figure.hipCentre = {0.0, kHipDrop};
    figure.hipRight = {-kHipHalf, kHipDrop};
    figure.hipLeft = {kHipHalf, kHipDrop};
    const RobotFrontPoint down = {0.0, 1.0};
    if (seated) {
        figure.kneeRight = figure.hipRight;
        figure.kneeLeft = figure.hipLeft;
    } else {
        // Outward is +x for the right thigh (w1 above 0), -x for the left
        // (w6 below 0): both the picture's -sin of the swing.
        figure.kneeRight = Along(figure.hipRight, FromDown(words[1] / 10.0), kThigh);
        figure.kneeLeft = Along(figure.hipLeft, FromDown(words[6] / 10.0), kThigh);
    }
    figure.ankleRight = Along(figure.kneeRight, down, kShank);
    figure.ankleLeft = Along(figure.kneeLeft, down, kShank);

    // From above, the viewer below: the right shoulder on the left, going
    // back (up the picture) as the shoulders turn by w11.
    const double turn = seated ? 0.0 : words[11] / 10.0 / kDegrees;
    figure.turnRight = {-std::cos(turn), -std::sin(turn)};
    figure.turnLeft = {std::cos(turn), std::sin(turn)};
    return figure;
}
