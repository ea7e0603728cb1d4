#include "pose/arm_solver.h"

#include <cmath>
#include <string>

#include "pose/person_records.h"
#include "pose/servo_frame.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = 180.0 / kPi;

// The robot's reach, in degrees: the clamp ranges of the words.
constexpr double kPitchLow = -90.0;
constexpr double kPitchHigh = 90.0;
constexpr double kAbductionLow = 10.0;
constexpr double kAbductionHigh = 150.0;
constexpr double kFlexionHigh = 90.0;
// The cosines and sines of the abduction's bounds.
constexpr double kCosLow = 0.984807753012208;
constexpr double kSinLow = 0.17364817766693033;
constexpr double kCosHigh = -0.8660254037844387;
constexpr double kSinHigh = 0.5;

// The other solution is taken only when it points this much nearer: noise
// near the boundary of the reach must not throw the arm from one to the other.
constexpr double kSwitchDegrees = 10.0;
// An upper arm within 20 degrees of straight out sideways: its pitch only
// turns it about itself, so noise decides it; the last pitch is kept as far
// as the slack allows.
constexpr double kSidewaysCos = 0.9396926207859084;  // cos 20 degrees
// The pitch gives up this much of the arm's direction to stay put.
constexpr double kSlackSin = 0.08715574274765817;  // sin 5 degrees
constexpr double kSlackDegrees = 5.0;  // the same, in degrees
// The plane of an arm that moves turns by less than this from frame to
// frame; about an arm straight out, the sensor's noise turns it anywhere.
constexpr double kPlaneHeldCos = 0.8660254037844387;  // cos 30 degrees
// The pitch turns on its own by at most this much a frame.
constexpr double kDriftDegrees = 9.0;
constexpr double kDriftCos = 0.9876883405951378;
constexpr double kDriftSin = 0.15643446504023087;

// atan2 in degrees, its result rounded to single first: the step that
// agrees bit for bit between the builds.
double AngleDegrees(double y, double x)
{
    return static_cast<double>(static_cast<float>(std::atan2(y, x))) * kDegrees;
}

double Length(const ArmVector& a)
{
    return std::sqrt(a.down * a.down + a.forward * a.forward + a.outward * a.outward);
}

ArmVector Unit(const ArmVector& a, double length)
{
    return {a.down / length, a.forward / length, a.outward / length};
}

// The angle between two unit vectors, in degrees.
double Between(const ArmVector& a, const ArmVector& b)
{
    const double cx = a.forward * b.outward - a.outward * b.forward;
    const double cy = a.outward * b.down - a.down * b.outward;
    const double cz = a.down * b.forward - a.forward * b.down;
    return AngleDegrees(std::sqrt(cx * cx + cy * cy + cz * cz),
                        a.down * b.down + a.forward * b.forward + a.outward * b.outward);
}

// One solution (p, b) with the cosines and sines of both, clamped to the
// reach.
struct Candidate {
    double p, pCos, pSin;
    double b, bCos, bSin;
    bool inReach;
};

Candidate Clamped(Candidate c)
{
    c.inReach = true;
    if (c.p < kPitchLow || c.p > kPitchHigh) {
        const bool high = c.p > kPitchHigh;
        c.p = high ? kPitchHigh : kPitchLow;
        c.pCos = 0.0;
        c.pSin = high ? 1.0 : -1.0;
        c.inReach = false;
    }
    if (c.b < kAbductionLow) {
        c = {c.p, c.pCos, c.pSin, kAbductionLow, kCosLow, kSinLow, false};
    } else if (c.b > kAbductionHigh) {
        c = {c.p, c.pCos, c.pSin, kAbductionHigh, kCosHigh, kSinHigh, false};
    }
    return c;
}

ArmVector Pointing(const Candidate& c)
{
    return {c.bCos * c.pCos, c.bCos * c.pSin, c.bSin};
}

float Single(double value)
{
    return static_cast<float>(value);
}

float ClampWord(int word, double degrees)
{
    const ServoRange range = ServoChannelRange(word);
    const float t = Single(degrees);
    return t < range.low ? range.low : t > range.high ? range.high : t;
}

bool Finite(const Vector4& joint)
{
    return std::isfinite(joint.x) && std::isfinite(joint.y) && std::isfinite(joint.z);
}

// This person's record: found by tracking id, else a free one, else that of
// the person absent longest; a second body with the same id in one frame
// gets scratch, with no state of its own.
ArmTrack* TrackFor(ArmSolverState* state, uint32_t trackingId, ArmTrack* scratch)
{
    for (ArmTrack& track : state->tracks)
        if (track.used && track.trackingId == trackingId)
            return track.measured ? scratch : &track;
    ArmTrack* fresh = FreshPersonRecord(state->tracks, trackingId);
    return fresh ? fresh : scratch;
}

// The joints of each arm; outward is +x for the right arm.
struct ArmJoints {
    JointIndex shoulder, elbow, wrist;
    double outward;
    int firstWord;  // 15 or 18
};
constexpr ArmJoints kArms[2] = {{ShoulderRight, ElbowRight, WristRight, 1.0, 15},
                                {ShoulderLeft, ElbowLeft, WristLeft, -1.0, 18}};

// From one joint to another, as (down, forward, outward).
ArmVector Segment(const Vector4& from, const Vector4& to, double outward)
{
    return {-(static_cast<double>(to.y) - from.y), -(static_cast<double>(to.z) - from.z),
            outward * (static_cast<double>(to.x) - from.x)};
}

}  // namespace

void ApplySolveArmsMotionDefaults(const MotionLookup& lookup, const PoseSettings& pose, MotionSettings* motion)
{
    if (!pose.solveArms)
        return;
    // A key that is given, even with a bad value, keeps what the stage made
    // of it. The others are the arm words' own: the view's MIN_CUTOFF and
    // BETA, so that with BODY_FRAME too (whose defaults suit its head and
    // legs) solved arms are smoothed as with SOLVE_ARMS alone.
    const MotionSettings defaults;
    auto notGiven = [&](const char* key) {
        std::string text;
        return !lookup(key, &text) || text.empty();
    };
    if (notGiven("MIN_CUTOFF"))
        motion->solvedArmMinCutoff = defaults.minCutoff;
    if (notGiven("BETA"))
        motion->solvedArmBeta = defaults.beta;
    if (notGiven("D_CUTOFF"))
        motion->solvedArmDCutoff = kSolvedArmDCutoff;
}

namespace {

// A pitch as its cosine and sine, within the reach (cosine at least 0).
struct Pitch {
    double c, s;
};

// The pitch for a plane: of a plane's two directions the one within the
// reach; a level plane (both at a bound) on q's side.
Pitch InReach(const Pitch& plane, const Pitch& q)
{
    if (plane.c > 0.0 || (plane.c == 0.0 && (plane.s > 0.0) == (q.s >= 0.0)))
        return plane;
    return {-plane.c, -plane.s};
}

// The turn from pitch a to pitch b within the reach, degrees: the way that
// does not pass the bounds.
double TurnTo(const Pitch& a, const Pitch& b)
{
    return AngleDegrees(a.c * b.s - a.s * b.c, a.c * b.c + a.s * b.s);
}

// The pitch a turned by the angle of cosine c and sine s.
Pitch Turned(const Pitch& a, double c, double s)
{
    return {a.c * c - a.s * s, a.s * c + a.c * s};
}

// Straight out sideways (the sagittal part of the unit upper arm has the
// length r, the pitch of its plane is t): a pitch q off the plane by d
// points the arm asin(r sin d) away, whichever way round. So the pitch stays
// while that is within the slack, and otherwise moves as little as brings it
// there, within the reach: to the nearer of the two pitches at the slack's
// edge, even when that is the far way round from q. Where it takes the far
// way round, the arm's two solutions cross: half a turn of the pitch.
//
// So that such a crossing is not needed when the arm leaves the centre of
// the band, the pitch also turns towards the arm's plane on its own while
// the plane holds (it turned by less than 30 degrees since the frame
// before: the arm moves, it is not the sensor's noise about an arm straight
// out), by at most kDriftDegrees a frame and only where the arm stays within
// the slack: near the band's centre, where any pitch is about as near, this
// costs nothing. It stops within that step of the plane, so that the arm
// leaves the band with no larger step of the pitch either.
Pitch FollowPlane(const Pitch& t, double r, bool planeHeld, Pitch q)
{
    const double off = std::fabs(q.c * t.s - q.s * t.c);  // |sin d|
    if (r * off > kSlackSin) {
        const double sinAllowed = kSlackSin / r;
        const double cosAllowed = std::sqrt(1.0 - sinAllowed * sinAllowed);
        const Pitch ends[2] = {InReach(Turned(t, cosAllowed, sinAllowed), q),
                               InReach(Turned(t, cosAllowed, -sinAllowed), q)};
        const double turns[2] = {std::fabs(TurnTo(q, ends[0])), std::fabs(TurnTo(q, ends[1]))};
        q = ends[turns[1] < turns[0] ? 1 : 0];
    }
    const double turn = TurnTo(q, t);
    if (!planeHeld || std::fabs(turn) <= kDriftDegrees)
        return q;
    const Pitch step = Turned(q, kDriftCos, turn > 0.0 ? kDriftSin : -kDriftSin);
    return r * std::fabs(step.c * t.s - step.s * t.c) <= kSlackSin ? step : q;
}

// The solution at pitch q whose abduction points the arm nearest u, within
// the reach (below it, the nearer of its bounds round the circle).
Candidate AtPitch(const ArmVector& u, double p, double qc, double qs)
{
    const double along = qc * u.down + qs * u.forward;
    const double b = AngleDegrees(u.outward, along);
    if (b < kAbductionLow) {
        if (b > kAbductionLow - 0.5 * (360.0 - (kAbductionHigh - kAbductionLow)))
            return {p, qc, qs, kAbductionLow, kCosLow, kSinLow, false};
        return {p, qc, qs, kAbductionHigh, kCosHigh, kSinHigh, false};
    }
    if (b > kAbductionHigh)
        return {p, qc, qs, kAbductionHigh, kCosHigh, kSinHigh, false};
    const double length = std::sqrt(along * along + u.outward * u.outward);
    if (!(length > 0.0))
        return {p, qc, qs, b, 1.0, 0.0, true};
    return {p, qc, qs, b, along / length, u.outward / length, true};
}

}  // namespace

ArmSolution SolveArm(const ArmVector& upper, const ArmVector* fore, ArmMemory* memory)
{
    ArmSolution solution;
    const double upperLength = Length(upper);
    if (!(upperLength > 0.0) || !std::isfinite(upperLength))
        return solution;
    const ArmVector u = Unit(upper, upperLength);

    // The two solutions: b0 from -90 to 90 with p0, and 180 - b0 with p0
    // turned by half a turn.
    const double r = std::sqrt(u.down * u.down + u.forward * u.forward);
    const double p0 = r > 0.0 ? AngleDegrees(u.forward, u.down) : 0.0;
    const double pCos = r > 0.0 ? u.down / r : 1.0;
    const double pSin = r > 0.0 ? u.forward / r : 0.0;
    const double b0 = AngleDegrees(u.outward, r);
    const Candidate candidates[2] = {
        Clamped({p0, pCos, pSin, b0, r, u.outward, true}),
        Clamped({p0 > 0.0 ? p0 - 180.0 : p0 + 180.0, -pCos, -pSin, 180.0 - b0, -r, u.outward, true}),
    };
    const double error[2] = {Between(Pointing(candidates[0]), u), Between(Pointing(candidates[1]), u)};

    // The pitch taken (degrees, and its cosine and sine q) and the abduction.
    const bool sideways = memory->solved && std::fabs(u.outward) > kSidewaysCos;
    int branch = memory->branch;
    double p = memory->pitch;
    double qc = memory->pitchCos;
    double qs = memory->pitchSin;
    double b;
    if (sideways) {
        // Near straight out sideways the pitch is kept as far as the slack
        // allows and turns towards the arm's plane while that holds; the
        // solution is then the one b for it gives.
        if (r > 0.0) {
            const Pitch q = {qc, qs};
            const Pitch t = InReach({pCos, pSin}, q);
            const bool planeHeld = memory->planeSeen &&
                                   std::fabs(memory->planeCos * pCos + memory->planeSin * pSin) >= kPlaneHeldCos;
            const Pitch next = FollowPlane(t, r, planeHeld, q);
            qc = next.c;
            qs = next.s;
        }
        if (qc != memory->pitchCos || qs != memory->pitchSin)
            p = qc == 0.0 ? 90.0 * qs : AngleDegrees(qs, qc);
        const Candidate kept = AtPitch(u, p, qc, qs);
        b = kept.b;
        branch = b > 90.0 ? 1 : 0;
        // Where the abduction is held at a bound (the arm across the body)
        // the pitch's slack is not the one above: the arm is kept within
        // the slack of the nearer solution by taking that one.
        const int nearer = error[1] < error[0] ? 1 : 0;
        if (!kept.inReach && Between(Pointing(kept), u) > error[nearer] + kSlackDegrees) {
            const Candidate& c = candidates[nearer];
            branch = nearer;
            p = c.p;
            qc = c.pCos;
            qs = c.pSin;
            b = c.b;
        }
    } else {
        if (!memory->solved)
            branch = candidates[0].inReach ? 0 : candidates[1].inReach ? 1 : error[1] < error[0] ? 1 : 0;
        else if (error[1 - branch] < error[branch] - kSwitchDegrees)
            branch = 1 - branch;
        // (Following the pitch by the slack here too steadies it, but the
        // smoothed arm then trails the person's: measured worse.)
        const Candidate& c = candidates[branch];
        p = c.p;
        qc = c.pCos;
        qs = c.pSin;
        b = c.b;
    }
    if (r > 0.0) {
        memory->planeSeen = true;
        memory->planeCos = pCos;
        memory->planeSin = pSin;
    }
    memory->branch = branch;
    memory->pitch = p;
    memory->pitchCos = qc;
    memory->pitchSin = qs;
    const Candidate chosen = {p, qc, qs, b, 0.0, 0.0, true};
    memory->solved = true;
    solution.upperSolved = true;
    solution.p = chosen.p;
    solution.b = chosen.b;

    if (fore) {
        const double foreLength = Length(*fore);
        if (foreLength > 0.0 && std::isfinite(foreLength)) {
            const double f = Between(u, Unit(*fore, foreLength));
            solution.f = f > kFlexionHigh ? kFlexionHigh : f;
            solution.elbowSolved = true;
        }
    }
    return solution;
}

void BeginArmsFrame(ArmSolverState* state, uint64_t stampMs, double rate)
{
    // The motion stage's time of the frame, so that a person is forgotten by
    // both at once.
    state->frameStampUs = NextDeliveryMicros(&state->clock, stampMs, rate);
}

void EndArmsFrame(ArmSolverState* state)
{
    ForgetAbsentPersons(state->tracks, state->frameStampUs);
}

void SolveBodyArms(const PoseSettings& settings, ArmSolverState* state, const SkeletonData& body,
                   const Vector4& floorClipPlane, bool seated, PoseAngles* angles)
{
    angles->armsSolved = settings.solveArms ? 1 : 0;
    if (!settings.solveArms)
        return;
    Vector4 joints[JointCount];
    int32_t states[JointCount];
    Vector4 floor = floorClipPlane;
    if (settings.mirror) {
        MirrorJoints(body.jointPositions, joints);
        MirrorJointStates(body.jointStates, states);
        floor.x = -floor.x;
    } else {
        for (int j = 0; j < JointCount; ++j) {
            joints[j] = body.jointPositions[j];
            states[j] = body.jointStates[j];
        }
    }
    ArmTrack scratch;
    ArmTrack* track = TrackFor(state, body.trackingId, &scratch);
    const ServoFrameTemplate& base = seated ? SeatedServoTemplate : StandingServoTemplate;
    const auto seen = [&](JointIndex j) { return states[j] == JointTracked && Finite(joints[j]); };

    // The frame is turned by the shoulders when both are tracked; otherwise
    // by this person's turn of the last frame where they were (before any,
    // not at all): a shoulder the sensor guessed, or reports at its origin,
    // must not turn the other arm.
    const Vector4 up = FloorUp(floor);
    if (seen(ShoulderLeft) && seen(ShoulderRight)) {
        track->turn = ArmsFrameTurn(joints, up);
        track->turnKept = true;
    }
    Vector4 frame[JointCount];
    TurnedArmsFrameJoints(joints, up, track->turnKept ? track->turn : FrameTurn(), frame);

    for (int side = 0; side < 2; ++side) {
        const ArmJoints& arm = kArms[side];
        ArmSolution solution;
        if (seen(arm.shoulder) && seen(arm.elbow)) {
            const ArmVector upper = Segment(frame[arm.shoulder], frame[arm.elbow], arm.outward);
            const ArmVector fore = Segment(frame[arm.elbow], frame[arm.wrist], arm.outward);
            solution = SolveArm(upper, seen(arm.wrist) ? &fore : nullptr, &track->arms[side]);
        }
        // Right: w15 = p, w16 = 90 - b, w17 = f; left: w18 = -p, w19 = b - 90,
        // w20 = -f.
        const double sign = side == 0 ? 1.0 : -1.0;
        const double solved[3] = {sign * solution.p, sign * (90.0 - solution.b), sign * solution.f};
        const bool measured[3] = {solution.upperSolved, solution.upperSolved, solution.elbowSolved};
        for (int k = 0; k < 3; ++k) {
            const int word = arm.firstWord + k;
            const int i = word - 15;
            if (measured[k]) {
                track->last[i] = ClampWord(word, solved[k]);
                track->held[i] = true;
            }
            angles->armDegrees[i] = track->held[i] ? track->last[i] : static_cast<float>(base.words[word]) / 10.0f;
        }
    }
    for (int entry = rightUpperArmPitch; entry <= leftElbowAngle; ++entry)
        angles->nonFinite &= ~(1u << entry);
    track->stampUs = state->frameStampUs;
    track->measured = true;
    track->missed = 0;
}
