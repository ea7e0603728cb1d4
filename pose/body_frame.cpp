// The body frame: the rotations run in double on the single coordinates and
// their results are rounded to single, so that the native and the i686 SSE
// builds agree bit for bit; the angles are then those of MeasurePoseAngles,
// on the front view (x, -y) of the turned joints.
#include "pose/body_frame.h"

#include <cmath>

#include "pose/arm_solver.h"

// The body frame's channels take the solved arm words' speed cutoff.
static_assert(kBodyFrameDCutoff == kSolvedArmDCutoff, "the body frame smooths as the solved arms do");

namespace {

// Left and right joints, in pairs.
constexpr JointIndex kMirrorPairs[][2] = {
    {ShoulderLeft, ShoulderRight}, {ElbowLeft, ElbowRight}, {WristLeft, WristRight}, {HandLeft, HandRight},
    {HipLeft, HipRight},           {KneeLeft, KneeRight},   {AnkleLeft, AnkleRight}, {FootLeft, FootRight},
};


double Finite(float value)
{
    return std::isfinite(value) ? static_cast<double>(value) : 0.0;
}

struct Vec3 {
    double x, y, z;
};

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The rotation that takes the unit vector u onto +y, applied to p: the
// shortest one, about u x y (Rodrigues). u.y is at least 0.5 here, so the
// divisor 1 + u.y never nears 0.
Vec3 Level(const Vec3& u, const Vec3& p)
{
    const Vec3 axis = {-u.z, 0.0, u.x};  // u x (0, 1, 0)
    const Vec3 once = Cross(axis, p);
    const Vec3 twice = Cross(axis, once);
    const double k = 1.0 / (1.0 + u.y);
    return {p.x + once.x + twice.x * k, p.y + once.y + twice.y * k, p.z + once.z + twice.z * k};
}

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The joints relative to HipCenter, levelled by up (up becomes +y).
void LevelJoints(const Vector4 joints[JointCount], const Vector4& up, Vec3 levelled[JointCount])
{
    Vec3 u = {Finite(up.x), Finite(up.y), Finite(up.z)};
    const double length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    if (length > 0.0 && std::isfinite(length) && u.y >= 0.5 * length)
        u = {u.x / length, u.y / length, u.z / length};
    else
        u = {0.0, 1.0, 0.0};

    const Vec3 origin = {Finite(joints[HipCenter].x), Finite(joints[HipCenter].y), Finite(joints[HipCenter].z)};
    for (int j = 0; j < JointCount; ++j) {
        const Vec3 p = {Finite(joints[j].x), Finite(joints[j].y), Finite(joints[j].z)};
        levelled[j] = Level(u, Sub(p, origin));
    }
}

// The turn that takes the horizontal part of left -> right onto +x.
FrameTurn TurnOf(const Vec3 levelled[JointCount], JointIndex left, JointIndex right)
{
    const double dx = levelled[right].x - levelled[left].x;
    const double dz = levelled[right].z - levelled[left].z;
    const double span = std::sqrt(dx * dx + dz * dz);
    FrameTurn turn;
    if (span > 0.0 && std::isfinite(span))
        turn = {dx / span, dz / span};
    return turn;
}

// Levelled joints turned about the vertical, as singles.
void TurnJoints(const Vec3 levelled[JointCount], const FrameTurn& turn, Vector4 out[JointCount])
{
    const double c = turn.c;
    const double s = turn.s;
    for (int j = 0; j < JointCount; ++j) {
        const Vec3& p = levelled[j];
        // About the vertical: (dx, dz) goes to (span, 0).
        const double x = c * p.x + s * p.z;
        const double z = c * p.z - s * p.x;
        out[j].x = static_cast<float>(x);
        out[j].y = static_cast<float>(p.y);
        out[j].z = static_cast<float>(z);
        out[j].w = 0.0f;
        // Absurd coordinates can overflow a single; they count as 0 like
        // the coordinates that were not finite to begin with.
        if (!std::isfinite(out[j].x))
            out[j].x = 0.0f;
        if (!std::isfinite(out[j].y))
            out[j].y = 0.0f;
        if (!std::isfinite(out[j].z))
            out[j].z = 0.0f;
    }
}

// The joints levelled and turned so that the horizontal part of
// left -> right points along +x.
void FrameJoints(const Vector4 joints[JointCount], const Vector4& up, JointIndex left, JointIndex right,
                 Vector4 out[JointCount])
{
    Vec3 levelled[JointCount];
    LevelJoints(joints, up, levelled);
    TurnJoints(levelled, TurnOf(levelled, left, right), out);
}

// The front view of turned joints: x to the right, y downwards.
void FrontView(const Vector4 joints[JointCount], ScreenPoint points[JointCount])
{
    for (int j = 0; j < JointCount; ++j)
        points[j] = {joints[j].x, -joints[j].y};
}

void MeasureBodyFrame(const Vector4 joints[JointCount], const Vector4& floorClipPlane, bool seated,
                      PoseAngles* angles)
{
    const Vector4 up = FloorUp(floorClipPlane);
    Vector4 turned[JointCount];
    ScreenPoint points[JointCount];
    ArmsFrameJoints(joints, up, turned);
    FrontView(turned, points);
    MeasureUpperBodyAngles(points, turned, angles);
    // Seated: the seven of the arms and the head alone, as in the view.
    if (seated)
        return;
    LegsFrameJoints(joints, up, turned);
    FrontView(turned, points);
    MeasureStandingAngles(points, turned, angles);
}

// The body frame takes a coordinate that is not finite as 0, so the
// entries it measures stay finite; the motion stage still has to know which
// of them rest on such a joint. A shoulder or a hip turns its whole frame.
uint32_t BodyFrameNonFinite(const Vector4 joints[JointCount])
{
    const auto finite = [&](JointIndex j) {
        return std::isfinite(joints[j].x) && std::isfinite(joints[j].y) && std::isfinite(joints[j].z);
    };
    uint32_t bits = NonFiniteEntries(joints);
    if (!finite(ShoulderLeft) || !finite(ShoulderRight))
        bits |= 1u << headLean | 1u << rightUpperArmPitch | 1u << leftUpperArmPitch | 1u << rightShoulderAngle |
                1u << rightElbowAngle | 1u << leftShoulderAngle | 1u << leftElbowAngle;
    if (!finite(HipLeft) || !finite(HipRight))
        bits |= 1u << shoulderYaw | 1u << rightThighAngle | 1u << leftThighAngle;
    return bits;
}

}  // namespace

bool ReadSwitchKey(const MotionLookup& lookup, const char* section, const char* key,
                   std::vector<std::string>* problems)
{
    std::string text;
    if (!lookup(key, &text) || text.empty() || text == "0")
        return false;
    if (text == "1")
        return true;
    if (problems)
        problems->push_back(std::string("[") + section + "] " + key + ": bad value '" + text + "' (0 or 1), 0 used");
    return false;
}

PoseSettings PoseSettingsFromKeys(const MotionLookup& lookup, std::vector<std::string>* problems)
{
    PoseSettings settings;
    settings.bodyFrame = ReadSwitchKey(lookup, "POSE", "BODY_FRAME", problems);
    settings.mirror = ReadSwitchKey(lookup, "POSE", "MIRROR", problems);
    settings.solveArms = ReadSwitchKey(lookup, "POSE", "SOLVE_ARMS", problems);
    return settings;
}

void ApplyBodyFrameMotionDefaults(const MotionLookup& lookup, const PoseSettings& pose, MotionSettings* motion)
{
    if (!pose.bodyFrame)
        return;
    struct Default {
        const char* key;
        double value;
        double* target;
    } const defaults[] = {
        {"GATE_HYSTERESIS", kBodyFrameGateHysteresis, &motion->gateHysteresis},
        {"MIN_CUTOFF", kBodyFrameMinCutoff, &motion->minCutoff},
        {"BETA", kBodyFrameBeta, &motion->beta},
        {"D_CUTOFF", kBodyFrameDCutoff, &motion->dCutoff},
        {"D_CUTOFF", kBodyFrameGateDCutoff, &motion->gateDCutoff},
    };
    std::string text;
    for (const Default& d : defaults) {
        // A key that is given, even with a bad value, keeps what the stage
        // made of it (D_CUTOFF for the channels and the gates alike).
        if (!lookup(d.key, &text) || text.empty())
            *d.target = d.value;
    }
    motion->topSpeed = kSlamFreeDegreesPerSecond;
}

Vector4 FloorUp(const Vector4& floorClipPlane)
{
    const float a = floorClipPlane.x;
    const float b = floorClipPlane.y;
    const float c = floorClipPlane.z;
    const Vector4 level = {0.0f, 1.0f, 0.0f, 0.0f};
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return level;
    const double length = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b +
                                    static_cast<double>(c) * c);
    // The bounds as singles, so that a plane given as 0.9 or 1.1 is in.
    if (!(length >= static_cast<double>(0.9f) && length <= static_cast<double>(1.1f)) ||
        !(static_cast<double>(b) >= 0.5 * length))
        return level;
    return {a, b, c, 0.0f};
}

void MirrorJoints(const Vector4 joints[JointCount], Vector4 mirrored[JointCount])
{
    for (int j = 0; j < JointCount; ++j)
        mirrored[j] = joints[j];
    for (const auto& pair : kMirrorPairs) {
        mirrored[pair[0]] = joints[pair[1]];
        mirrored[pair[1]] = joints[pair[0]];
    }
    for (int j = 0; j < JointCount; ++j)
        mirrored[j].x = -mirrored[j].x;
}

void MirrorJointStates(const int32_t states[JointCount], int32_t mirrored[JointCount])
{
    for (int j = 0; j < JointCount; ++j)
        mirrored[j] = states[j];
    for (const auto& pair : kMirrorPairs) {
        mirrored[pair[0]] = states[pair[1]];
        mirrored[pair[1]] = states[pair[0]];
    }
}

void ArmsFrameJoints(const Vector4 joints[JointCount], const Vector4& up, Vector4 out[JointCount])
{
    FrameJoints(joints, up, ShoulderLeft, ShoulderRight, out);
}

FrameTurn ArmsFrameTurn(const Vector4 joints[JointCount], const Vector4& up)
{
    Vec3 levelled[JointCount];
    LevelJoints(joints, up, levelled);
    return TurnOf(levelled, ShoulderLeft, ShoulderRight);
}

void TurnedArmsFrameJoints(const Vector4 joints[JointCount], const Vector4& up, const FrameTurn& turn,
                           Vector4 out[JointCount])
{
    Vec3 levelled[JointCount];
    LevelJoints(joints, up, levelled);
    TurnJoints(levelled, turn, out);
}

void LegsFrameJoints(const Vector4 joints[JointCount], const Vector4& up, Vector4 out[JointCount])
{
    FrameJoints(joints, up, HipLeft, HipRight, out);
}

void MeasureBodyPose(const PoseSettings& settings, const Vector4 joints[JointCount], const Vector4& floorClipPlane,
                     int32_t viewWidth, int32_t viewHeight, bool seated, PoseAngles* angles)
{
    Vector4 mirrored[JointCount];
    Vector4 floor = floorClipPlane;
    const Vector4* measured = joints;
    if (settings.mirror) {
        MirrorJoints(joints, mirrored);
        floor.x = -floor.x;
        measured = mirrored;
    }
    if (settings.bodyFrame) {
        MeasureBodyFrame(measured, floor, seated, angles);
        angles->nonFinite = BodyFrameNonFinite(measured);
        return;
    }
    // The sensor's view, as the view projects and draws the joints.
    ScreenPoint points[JointCount];
    for (int j = 0; j < JointCount; ++j)
        points[j] = SkeletonToScreen(measured[j], viewWidth, viewHeight);
    MeasurePoseAngles(points, measured, seated, angles);
}
