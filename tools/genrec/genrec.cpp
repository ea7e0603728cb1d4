#include "tools/genrec/genrec.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sensor/recording.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegree = kPi / 180.0;

constexpr double kSensorHeight = 0.85;   // metres above the floor; y = 0 is the sensor
constexpr double kReferenceHeight = 1.75;  // the body measures below are for this height
constexpr double kSecondPersonHeight = 1.65;

// Body measures in metres for a person of kReferenceHeight, scaled to the
// chosen height.
struct BodyMeasures {
    double hipCenterStanding = 0.96;  // hip centre above the floor, standing
    double hipCenterSeated = 0.56;    // on a chair seat about 0.46 m high
    double hipToSpine = 0.11;
    double spineToShoulderCenter = 0.33;
    double neckAndHead = 0.20;        // shoulder centre to the head joint
    double shoulderHalfWidth = 0.18;
    double shoulderDrop = 0.04;       // shoulders below the shoulder centre
    double upperArm = 0.28;
    double forearm = 0.25;
    double hand = 0.09;               // wrist to hand joint
    double hipHalfWidth = 0.08;
    double hipDrop = 0.06;            // hip joints below the hip centre
    double thigh = 0.42;
    double shin = 0.41;
    double footDown = 0.05;           // ankle to foot joint, down and forward
    double footForward = 0.12;
};

struct Vec3 {
    double x, y, z;
};

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Turn about the vertical axis; positive brings the right side (+x) towards the sensor.
Vec3 TurnAboutVertical(Vec3 v, double angle)
{
    double c = PortableCos(angle), s = PortableSin(angle);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

// Tilts a downward vector forward (towards the sensor, -z) by angle.
Vec3 TiltForward(Vec3 v, double angle)
{
    double c = PortableCos(angle), s = PortableSin(angle);
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}

// 0 -> 1 -> 0 over u in [0, 1], smooth at both ends.
double Bump(double u) { return (1.0 - PortableCos(kTwoPi * u)) / 2.0; }
// 0 -> 1 over u in [0, 1].
double Ease(double u) { return (1.0 - PortableCos(kPi * u)) / 2.0; }

// Angles of one body, in radians. Index 0 is the left side, 1 the right.
struct BodyPose {
    double armSideways[2] = {};  // raised sideways in the body's frontal plane
    double armForward[2] = {};   // raised towards the sensor
    double elbow[2] = {};        // bend between upper arm and forearm
    double headTilt = 0.0;       // positive towards the person's right
    double headNod = 0.0;        // positive forward
    double shoulderTurn = 0.0;   // the upper body about the vertical axis
    double thigh[2] = {};        // hip flexion, thigh towards the sensor
    double knee[2] = {};         // knee flexion
};

// One body as a frame shows it.
struct Look {
    int32_t trackingState = SkeletonNotTracked;
    Vec3 root = {0.0, 0.0, 0.0};  // hip centre
    double scale = 1.0;
    bool seated = false;
    BodyPose pose;
    int32_t jointStates[JointCount] = {};
    uint32_t trackingId = 0;
};

void SetAllJoints(Look* look, int32_t state)
{
    for (int32_t& s : look->jointStates)
        s = state;
}

// Forearm direction: the upper arm direction d bent by angle towards
// "up and forward", so a bent arm hanging down points forward and a bent
// arm held sideways points up.
Vec3 BendForearm(Vec3 d, double angle)
{
    Vec3 want = {0.0, 1.0, -0.4};
    Vec3 u = Add(want, Scale(d, -Dot(want, d)));
    double length = std::sqrt(Dot(u, u));
    u = length > 1e-9 ? Scale(u, 1.0 / length) : Vec3{0.0, 0.0, -1.0};
    return Add(Scale(d, PortableCos(angle)), Scale(u, PortableSin(angle)));
}

void Store(Vec3 v, Vector4* out)
{
    out->x = static_cast<float>(v.x);
    out->y = static_cast<float>(v.y);
    out->z = static_cast<float>(v.z);
    out->w = 1.0f;
}

// Where the scene is seen from (--turn, --offset, --tilt): each body turned
// about the vertical through its hip centre, moved sideways, and the sensor
// tilted about its x axis. All zero: the level sensor facing the person.
struct Scene {
    double turn = 0.0;    // radians; positive brings the right side towards the sensor
    double offset = 0.0;  // metres along x
    double tilt = 0.0;    // radians; positive tilts the sensor up
};

Scene SceneFor(const GenrecOptions& options)
{
    return {options.turn * kDegree, options.offset, options.tilt * kDegree};
}

bool Placed(const Scene& scene)
{
    return scene.turn != 0.0 || scene.offset != 0.0 || scene.tilt != 0.0;
}

// A point of the scene as the sensor sees it; hip is the body's hip centre.
Vec3 Place(const Scene& scene, Vec3 p, Vec3 hip)
{
    Vec3 turned = Add(TurnAboutVertical(Add(p, Scale(hip, -1.0)), scene.turn), hip);
    turned.x += scene.offset;
    // The sensor's axes tilted up by tilt: y = (0, cos, -sin), z = (0, sin, cos).
    double c = PortableCos(scene.tilt), s = PortableSin(scene.tilt);
    return {turned.x, turned.y * c - turned.z * s, turned.y * s + turned.z * c};
}

void BuildBody(const Look& look, int slot, const Scene& scene, SkeletonData* body)
{
    std::memset(body, 0, sizeof *body);
    body->trackingState = look.trackingState;
    if (look.trackingState == SkeletonNotTracked)
        return;
    const BodyMeasures m;
    const double s = look.scale;
    const BodyPose& p = look.pose;
    body->trackingId = look.trackingId;
    body->unread[1] = static_cast<uint32_t>(slot + 1);

    Vec3 j[JointCount];
    j[HipCenter] = look.root;
    j[Spine] = Add(j[HipCenter], {0.0, m.hipToSpine * s, 0.0});
    Store(Placed(scene) ? Place(scene, j[Spine], look.root) : j[Spine], &body->position);
    if (look.trackingState == PositionOnly)
        return;  // a body seen only as a whole has no joints

    j[ShoulderCenter] = Add(j[Spine], {0.0, m.spineToShoulderCenter * s, 0.0});
    Vec3 head = {PortableSin(p.headTilt) * PortableCos(p.headNod), PortableCos(p.headTilt) * PortableCos(p.headNod),
                 -PortableSin(p.headNod)};
    j[Head] = Add(j[ShoulderCenter], Scale(TurnAboutVertical(head, p.shoulderTurn), m.neckAndHead * s));

    const int shoulders[2] = {ShoulderLeft, ShoulderRight};
    for (int side = 0; side < 2; ++side) {
        double sign = side == 0 ? -1.0 : 1.0;
        int shoulder = shoulders[side];
        Vec3 offset = {sign * m.shoulderHalfWidth * s, -m.shoulderDrop * s, 0.0};
        j[shoulder] = Add(j[ShoulderCenter], TurnAboutVertical(offset, p.shoulderTurn));
        double a = p.armSideways[side], f = p.armForward[side];
        Vec3 upper = {sign * PortableSin(a) * PortableCos(f), -PortableCos(a) * PortableCos(f), -PortableSin(f)};
        Vec3 fore = BendForearm(upper, p.elbow[side]);
        upper = TurnAboutVertical(upper, p.shoulderTurn);
        fore = TurnAboutVertical(fore, p.shoulderTurn);
        j[shoulder + 1] = Add(j[shoulder], Scale(upper, m.upperArm * s));    // elbow
        j[shoulder + 2] = Add(j[shoulder + 1], Scale(fore, m.forearm * s));  // wrist
        j[shoulder + 3] = Add(j[shoulder + 2], Scale(fore, m.hand * s));     // hand
    }

    const int hips[2] = {HipLeft, HipRight};
    for (int side = 0; side < 2; ++side) {
        double sign = side == 0 ? -1.0 : 1.0;
        int hip = hips[side];
        double thigh = look.seated ? 90.0 * kDegree : p.thigh[side];
        double knee = look.seated ? 90.0 * kDegree : p.knee[side];
        j[hip] = Add(j[HipCenter], {sign * m.hipHalfWidth * s, -m.hipDrop * s, 0.0});
        j[hip + 1] = Add(j[hip], Scale(TiltForward({0.0, -1.0, 0.0}, thigh), m.thigh * s));         // knee
        j[hip + 2] = Add(j[hip + 1], Scale(TiltForward({0.0, -1.0, 0.0}, thigh - knee), m.shin * s));  // ankle
        Vec3 foot = TiltForward({0.0, -m.footDown * s, -m.footForward * s}, thigh - knee);
        j[hip + 3] = Add(j[hip + 2], foot);                                                        // foot
    }

    for (int i = 0; i < JointCount; ++i) {
        Store(Placed(scene) ? Place(scene, j[i], look.root) : j[i], &body->jointPositions[i]);
        body->jointStates[i] = look.jointStates[i];
    }
}

// The routine as data. Columns: start and end in seconds, who it concerns,
// what happens. Person A holds slot 0, the second person slot 2.
enum class Step {
    Nobody,
    Entering,
    Neutral,
    ArmsSideways,
    ArmsForward,
    Elbows,
    Head,
    Shoulders,
    Thighs,
    LegOutOfView,
    Leaving,
    SecondAppears,
    SecondTracked,
    ArmsOverhead,
    WaveOverhead,
    ArmsForwardLevel,
    ElbowsForward,
    ArmsHanging,
};

struct StepRow {
    double start;
    double end;
    Step step;
    const char* what;
};

const StepRow kStandingRoutine[] = {
    {0.0, 1.0, Step::Nobody, "nobody in view (all slots NotTracked)"},
    {1.0, 1.5, Step::Entering, "a person steps in from the left: PositionOnly in slot 0"},
    {1.5, 2.5, Step::Neutral, "Tracked in slot 0, standing with the arms down"},
    {2.5, 5.5, Step::ArmsSideways, "both arms raised sideways to 100 degrees and lowered"},
    {5.5, 8.5, Step::ArmsForward, "both arms raised towards the sensor to 100 degrees and lowered; hands Inferred above 80 degrees"},
    {8.5, 11.5, Step::Elbows, "arms out sideways, both elbows bend to 90 degrees and straighten"},
    {11.5, 13.5, Step::Head, "the head tilts 25 degrees left and right, then nods 20 degrees"},
    {12.0, 14.0, Step::SecondAppears, "a second person at the back right: PositionOnly in slot 2"},
    {13.5, 16.5, Step::Shoulders, "the shoulders turn 35 degrees each way"},
    {14.0, 21.0, Step::SecondTracked, "the second person Tracked in slot 2, right arm raised sideways to 60 degrees and lowered"},
    {16.5, 20.5, Step::Thighs, "the left thigh raised to 70 degrees and lowered, then the right; the raised foot Inferred"},
    {20.5, 22.0, Step::LegOutOfView, "right ankle and foot NotTracked, right knee Inferred; the right arm raised to 45 degrees"},
    {22.0, 23.0, Step::Leaving, "the person walks out to the right: PositionOnly in slot 0"},
    {23.0, 24.0, Step::Nobody, "nobody in view"},
};

const StepRow kSeatedRoutine[] = {
    {0.0, 1.0, Step::Nobody, "nobody in view (all slots NotTracked)"},
    {1.0, 1.5, Step::Entering, "a seated person: PositionOnly in slot 0"},
    {1.5, 2.5, Step::Neutral, "Tracked in slot 0, seated, arms down; hips and legs NotTracked throughout"},
    {2.5, 5.5, Step::ArmsSideways, "both arms raised sideways to 100 degrees and lowered"},
    {5.5, 8.5, Step::ArmsForward, "both arms raised towards the sensor to 100 degrees and lowered; hands Inferred above 80 degrees"},
    {8.5, 11.5, Step::Elbows, "arms out sideways, both elbows bend to 90 degrees and straighten"},
    {11.5, 13.5, Step::Head, "the head tilts 25 degrees left and right, then nods 20 degrees"},
    {12.0, 14.0, Step::SecondAppears, "a second person standing at the back right: PositionOnly in slot 2"},
    {13.5, 16.5, Step::Shoulders, "the shoulders turn 35 degrees each way"},
    {14.0, 16.5, Step::SecondTracked, "the second person Tracked in slot 2, right arm raised sideways to 60 degrees and lowered"},
    {16.5, 17.5, Step::Leaving, "the person leaves: PositionOnly in slot 0"},
    {17.5, 18.5, Step::Nobody, "nobody in view"},
};

// The arm scenes (--arms): one person, the arms where a robot's arm gates
// used to hold them at rest, and the postures the arm solver has to get right.
const StepRow kArmsRoutine[] = {
    {0.0, 1.0, Step::Nobody, "nobody in view (all slots NotTracked)"},
    {1.0, 2.0, Step::Neutral, "Tracked in slot 0, the arms down"},
    {2.0, 6.0, Step::ArmsOverhead, "both arms raised sideways through the horizontal to 170 degrees, above the head, and lowered"},
    {6.0, 10.0, Step::WaveOverhead, "the right arm raised sideways to 160 degrees, the forearm waving from 20 to 80 degrees twice a second, and lowered"},
    {10.0, 13.0, Step::ArmsForwardLevel, "both arms raised forward to the horizontal, held, and lowered"},
    {13.0, 16.0, Step::ElbowsForward, "the upper arms hanging, both elbows bent to 90 degrees with the forearms forward, and straightened"},
    {16.0, 18.0, Step::ArmsHanging, "the arms hanging straight and still, the right one 15 degrees out"},
    {18.0, 19.0, Step::Nobody, "nobody in view"},
};

struct Routine {
    const StepRow* rows;
    size_t count;
};

Routine RoutineFor(bool seated, bool arms)
{
    if (arms)
        return {kArmsRoutine, sizeof kArmsRoutine / sizeof kArmsRoutine[0]};
    if (seated)
        return {kSeatedRoutine, sizeof kSeatedRoutine / sizeof kSeatedRoutine[0]};
    return {kStandingRoutine, sizeof kStandingRoutine / sizeof kStandingRoutine[0]};
}

bool IsSecondPersonStep(Step step) { return step == Step::SecondAppears || step == Step::SecondTracked; }

// The row for one person at time t, or null.
const StepRow* FindStep(const Routine& routine, double t, bool secondPerson)
{
    for (size_t i = 0; i < routine.count; ++i) {
        const StepRow& row = routine.rows[i];
        if (IsSecondPersonStep(row.step) == secondPerson && t >= row.start && t < row.end)
            return &row;
    }
    return nullptr;
}

// The main person at time t of the routine; false when not in view.
bool MainPerson(const Routine& routine, double t, const GenrecOptions& options, Look* look)
{
    const StepRow* row = FindStep(routine, t, false);
    if (!row || row->step == Step::Nobody)
        return false;
    double u = (t - row->start) / (row->end - row->start);
    const BodyMeasures m;
    look->scale = options.height / kReferenceHeight;
    look->seated = options.seated;
    double hipHeight = options.seated ? m.hipCenterSeated : m.hipCenterStanding;
    // A slight sway, as nobody stands perfectly still.
    double sway = (options.seated ? 0.004 : 0.01) * PortableSin(kTwoPi * t / 3.7);
    look->root = {sway, -kSensorHeight + hipHeight * look->scale, options.distance};
    look->trackingState = SkeletonTracked;
    look->trackingId = 1;
    SetAllJoints(look, JointTracked);
    if (options.seated) {
        // Seated tracking follows the ten upper-body joints only.
        const int lower[] = {HipCenter, Spine, HipLeft, KneeLeft, AnkleLeft, FootLeft,
                             HipRight, KneeRight, AnkleRight, FootRight};
        for (int joint : lower)
            look->jointStates[joint] = JointNotTracked;
    }
    BodyPose& p = look->pose;
    switch (row->step) {
    case Step::Entering:
        look->trackingState = PositionOnly;
        look->root.x += -0.6 * (1.0 - u);
        break;
    case Step::Leaving:
        look->trackingState = PositionOnly;
        look->root.x += 0.8 * u;
        break;
    case Step::ArmsSideways:
        p.armSideways[0] = p.armSideways[1] = 100.0 * kDegree * Bump(u);
        break;
    case Step::ArmsForward:
        p.armForward[0] = p.armForward[1] = 100.0 * kDegree * Bump(u);
        if (p.armForward[0] > 80.0 * kDegree)
            look->jointStates[HandLeft] = look->jointStates[HandRight] = Inferred;
        break;
    case Step::Elbows: {
        double raise = u < 0.25 ? Ease(u / 0.25) : u > 0.75 ? Ease((1.0 - u) / 0.25) : 1.0;
        p.armSideways[0] = p.armSideways[1] = 90.0 * kDegree * raise;
        if (u > 0.25 && u < 0.75)
            p.elbow[0] = p.elbow[1] = 90.0 * kDegree * Bump((u - 0.25) / 0.5);
        break;
    }
    case Step::Head:
        if (u < 0.5)
            p.headTilt = -25.0 * kDegree * PortableSin(kTwoPi * u / 0.5);  // left first
        else
            p.headNod = 20.0 * kDegree * Bump((u - 0.5) / 0.5);
        break;
    case Step::Shoulders:
        p.shoulderTurn = 35.0 * kDegree * PortableSin(kTwoPi * u);
        break;
    case Step::Thighs: {
        int side = u < 0.5 ? 0 : 1;
        double lift = 70.0 * kDegree * Bump(u < 0.5 ? u / 0.5 : (u - 0.5) / 0.5);
        p.thigh[side] = p.knee[side] = lift;  // the shin hangs down
        if (lift > 20.0 * kDegree)
            look->jointStates[side == 0 ? FootLeft : FootRight] = Inferred;
        break;
    }
    case Step::ArmsOverhead:
        p.armSideways[0] = p.armSideways[1] = 170.0 * kDegree * Bump(u);
        break;
    case Step::WaveOverhead: {
        // 0.75 s up with the elbow bent to 20 degrees, five waves of 0.5 s,
        // 0.75 s down.
        const double edge = 0.1875;
        const double raise = u < edge ? Ease(u / edge) : u > 1.0 - edge ? Ease((1.0 - u) / edge) : 1.0;
        p.armSideways[1] = 160.0 * kDegree * raise;
        p.elbow[1] = 20.0 * kDegree * raise;
        if (u > edge && u < 1.0 - edge)
            p.elbow[1] = (50.0 - 30.0 * PortableCos(kTwoPi * 8.0 * (u - edge))) * kDegree;
        break;
    }
    case Step::ArmsForwardLevel: {
        const double raise = u < 0.3 ? Ease(u / 0.3) : u > 0.7 ? Ease((1.0 - u) / 0.3) : 1.0;
        p.armForward[0] = p.armForward[1] = 90.0 * kDegree * raise;
        break;
    }
    case Step::ElbowsForward:
        p.elbow[0] = p.elbow[1] = 90.0 * kDegree * Bump(u);
        break;
    case Step::ArmsHanging:
        p.armSideways[1] = 15.0 * kDegree;
        break;
    case Step::LegOutOfView:
        look->jointStates[AnkleRight] = look->jointStates[FootRight] = JointNotTracked;
        look->jointStates[KneeRight] = Inferred;
        p.armSideways[1] = 45.0 * kDegree * Bump(u);
        break;
    default:
        break;
    }
    return true;
}

bool SecondPerson(const Routine& routine, double t, const GenrecOptions& options, Look* look)
{
    const StepRow* row = FindStep(routine, t, true);
    if (!row || !options.secondPerson)
        return false;
    double u = (t - row->start) / (row->end - row->start);
    const BodyMeasures m;
    look->scale = kSecondPersonHeight / kReferenceHeight;
    look->root = {1.0, -kSensorHeight + m.hipCenterStanding * look->scale, options.distance + 1.0};
    look->trackingId = 2;
    SetAllJoints(look, JointTracked);
    if (row->step == Step::SecondAppears) {
        look->trackingState = PositionOnly;
        return true;
    }
    look->trackingState = SkeletonTracked;
    look->pose.armSideways[1] = 60.0 * kDegree * Bump(u);
    return true;
}

constexpr int kMainSlot = 0;
constexpr int kSecondSlot = 2;

// The header as the sensor runtime fills it: the frame's time in ms since
// the first frame and its number from 0, no flags, and the sensor at
// kSensorHeight above the floor: level, the floor plane y + 0.85 = 0 and
// gravity straight down, so its normal points up the y axis; tilted, both
// the floor's normal and gravity in the sensor's tilted axes.
void StampFrame(SkeletonFrame* frame, size_t number, double fps, const Scene& scene)
{
    double ms = static_cast<double>(number) * 1000.0 / fps + 0.5;
    FrameHeader header = {};
    header.timestampMs = static_cast<uint64_t>(ms);
    header.frameNumber = static_cast<uint32_t>(number);
    header.flags = 0;
    header.floorClipPlane = {0.0f, 1.0f, 0.0f, static_cast<float>(kSensorHeight)};
    header.normalToGravity = {0.0f, 1.0f, 0.0f, 0.0f};
    if (scene.tilt != 0.0) {
        const float up = static_cast<float>(PortableCos(scene.tilt));
        const float ahead = static_cast<float>(PortableSin(scene.tilt));
        header.floorClipPlane = {0.0f, up, ahead, static_cast<float>(kSensorHeight)};
        header.normalToGravity = {0.0f, up, ahead, 0.0f};
    }
    WriteFrameHeader(frame, header);
}

std::vector<SkeletonFrame> GenerateRoutine(const GenrecOptions& options)
{
    Routine routine = RoutineFor(options.seated, options.arms);
    const Scene scene = SceneFor(options);
    double pass = RoutineSeconds(options.seated, options.arms);
    double seconds = options.seconds > 0.0 ? options.seconds : pass;
    size_t count = static_cast<size_t>(seconds * options.fps + 0.5);
    std::vector<SkeletonFrame> frames(count);
    for (size_t k = 0; k < count; ++k) {
        SkeletonFrame& frame = frames[k];
        std::memset(&frame, 0, sizeof frame);
        StampFrame(&frame, k, options.fps, scene);
        double t = std::fmod(static_cast<double>(k) / options.fps, pass);  // fmod is exact
        Look main, second;
        if (MainPerson(routine, t, options, &main))
            BuildBody(main, kMainSlot, scene, &frame.skeletons[kMainSlot]);
        if (SecondPerson(routine, t, options, &second))
            BuildBody(second, kSecondSlot, scene, &frame.skeletons[kSecondSlot]);
    }
    return frames;
}

// --slots: every frame the same, each slot in the given state; bodies stand
// side by side so that they do not overlap in the view.
std::vector<SkeletonFrame> GenerateSlotFrames(const GenrecOptions& options)
{
    const BodyMeasures m;
    const Scene scene = SceneFor(options);
    std::vector<SkeletonFrame> frames(static_cast<size_t>(options.frames));
    for (size_t k = 0; k < frames.size(); ++k) {
        SkeletonFrame& frame = frames[k];
        std::memset(&frame, 0, sizeof frame);
        StampFrame(&frame, k, options.fps, scene);
        for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
            Look look;
            look.trackingState = options.slots[static_cast<size_t>(slot)];
            look.scale = options.height / kReferenceHeight;
            look.root = {-1.0 + 0.4 * slot, -kSensorHeight + m.hipCenterStanding * look.scale, options.distance};
            look.trackingId = static_cast<uint32_t>(slot + 1);
            SetAllJoints(&look, JointTracked);
            // Any state other than NotTracked and PositionOnly gets a whole
            // body, so that a reader that mistakes a bad state for Tracked shows it.
            BuildBody(look, slot, scene, &frame.skeletons[slot]);
        }
    }
    return frames;
}

bool ParseNumber(const char* text, double low, double high, double* value)
{
    char* end = nullptr;
    double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(parsed >= low && parsed <= high))
        return false;
    *value = parsed;
    return true;
}

bool ParseSlots(const std::string& text, std::vector<int32_t>* slots)
{
    slots->clear();
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        long long value = std::strtoll(item.c_str(), &end, 0);
        if (item.empty() || *end != '\0' || value < INT32_MIN || value > UINT32_MAX)
            return false;
        slots->push_back(static_cast<int32_t>(static_cast<uint32_t>(value)));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return slots->size() == SkeletonSlotCount;
}

}  // namespace

double PortableSin(double x)
{
    // Reduce to [-pi, pi], then to [-pi/2, pi/2], then a Taylor series to
    // x^17, whose error there is below 1e-14.
    x -= std::floor(x / kTwoPi + 0.5) * kTwoPi;
    if (x > kHalfPi)
        x = kPi - x;
    else if (x < -kHalfPi)
        x = -kPi - x;
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 8; ++n) {
        term = -term * x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double PortableCos(double x) { return PortableSin(x + kHalfPi); }

std::vector<RoutinePhase> RoutinePhases(bool seated, bool arms)
{
    Routine routine = RoutineFor(seated, arms);
    std::vector<RoutinePhase> phases;
    for (size_t i = 0; i < routine.count; ++i)
        phases.push_back({routine.rows[i].start, routine.rows[i].end, routine.rows[i].what});
    return phases;
}

double RoutineSeconds(bool seated, bool arms)
{
    Routine routine = RoutineFor(seated, arms);
    return routine.rows[routine.count - 1].end;
}

std::vector<SkeletonFrame> GenerateFrames(const GenrecOptions& options)
{
    if (!options.slots.empty())
        return GenerateSlotFrames(options);
    return GenerateRoutine(options);
}

const char* GenrecUsage()
{
    return "usage: dantrel-genrec --output FILE [options]\n"
           "Writes a skeleton recording (back-to-back 2664-byte SkeletonFrame records) of a\n"
           "scripted routine: the same options give the same bytes on every platform.\n"
           "  -o, --output FILE   the recording to write (required)\n"
           "  --seated            the seated variant of the routine\n"
           "  --fps N             frames per second, above 0 and at most 1000 (default 30)\n"
           "  --seconds S         length; the routine repeats or is cut short\n"
           "                      (default one pass: 24 s standing, 18.5 s seated)\n"
           "  --distance M        the person's distance from the sensor, 1 to 4 m (default 2.3)\n"
           "  --height M          the person's height, 1 to 2.2 m (default 1.75)\n"
           "  --one-person        leave the second person out\n"
           "  --arms              instead of the routine, the arm scenes (19 s, one person):\n"
           "                      arms raised sideways to above the head, a wave above the\n"
           "                      head, arms forward, elbows bent with the forearms forward,\n"
           "                      arms hanging straight; standing only, not with --slots\n"
           "  --turn DEG          each person turned about the vertical through the hips, -90 to\n"
           "                      90 degrees; positive brings the right side nearer (default 0)\n"
           "  --offset M          everybody moved sideways, -2 to 2 m; positive to the right\n"
           "                      of the picture (default 0)\n"
           "  --tilt DEG          the sensor tilted up (positive) or down, -30 to 30 degrees,\n"
           "                      with its floor plane and gravity in every frame header\n"
           "  --slots S,S,S,S,S,S instead of the routine, frames with these six slot states\n"
           "                      (0 NotTracked, 1 PositionOnly, 2 Tracked; any other 32-bit\n"
           "                      value gets a whole body with that state), e.g. 1,2,0,2,0,0\n"
           "  --frames N          with --slots, how many frames (default 1)\n"
           "  --describe          print the routine's steps and exit\n"
           "  --help              print this text and exit\n";
}

bool ParseGenrecArguments(int argc, const char* const* argv, GenrecOptions* options, std::string* error)
{
    *options = GenrecOptions();
    bool framesGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char** out) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        const char* text = nullptr;
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--describe") {
            options->describe = true;
        } else if (arg == "--seated") {
            options->seated = true;
        } else if (arg == "--one-person") {
            options->secondPerson = false;
        } else if (arg == "--arms") {
            options->arms = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(&text))
                return false;
            options->output = text;
        } else if (arg == "--fps" || arg == "--seconds" || arg == "--distance" || arg == "--height") {
            if (!value(&text))
                return false;
            double low = arg == "--distance" ? 1.0 : arg == "--height" ? 1.0 : 1e-9;
            double high = arg == "--fps" ? 1000.0 : arg == "--seconds" ? 3600.0 : arg == "--distance" ? 4.0 : 2.2;
            double* target = arg == "--fps" ? &options->fps
                             : arg == "--seconds" ? &options->seconds
                             : arg == "--distance" ? &options->distance
                                                   : &options->height;
            if (!ParseNumber(text, low, high, target)) {
                *error = arg + " '" + text + "' is out of range";
                return false;
            }
        } else if (arg == "--turn" || arg == "--offset" || arg == "--tilt") {
            if (!value(&text))
                return false;
            double limit = arg == "--turn" ? 90.0 : arg == "--offset" ? 2.0 : 30.0;
            double* target = arg == "--turn" ? &options->turn : arg == "--offset" ? &options->offset : &options->tilt;
            if (!ParseNumber(text, -limit, limit, target)) {
                *error = arg + " '" + text + "' is out of range";
                return false;
            }
        } else if (arg == "--slots") {
            if (!value(&text))
                return false;
            if (!ParseSlots(text, &options->slots)) {
                *error = std::string("--slots '") + text + "' must be six comma-separated numbers";
                return false;
            }
        } else if (arg == "--frames") {
            if (!value(&text))
                return false;
            double frames = 0.0;
            if (!ParseNumber(text, 1.0, 1000000.0, &frames) || frames != std::floor(frames)) {
                *error = std::string("--frames '") + text + "' must be a whole number from 1";
                return false;
            }
            options->frames = static_cast<int>(frames);
            framesGiven = true;
        } else {
            *error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (options->help || options->describe)
        return true;
    if (options->output.empty()) {
        *error = "no --output file";
        return false;
    }
    if (framesGiven && options->slots.empty()) {
        *error = "--frames goes with --slots";
        return false;
    }
    // The arm scenes are standing scenes: seated, they would be made standing
    // without a word.
    if (options->arms && options->seated) {
        *error = "--arms scenes are standing: leave out --seated";
        return false;
    }
    // --slots writes its own frames in place of any routine: the arm scenes
    // would be left out without a word.
    if (options->arms && !options->slots.empty()) {
        *error = "--arms and --slots are two kinds of recording: give one of them";
        return false;
    }
    return true;
}
