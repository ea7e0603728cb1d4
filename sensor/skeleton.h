// Skeleton records as the sensor library delivers them, and the two
// projections every drawn or measured point goes through.
//
// Portable: no Windows include. The layouts are the sensor's binary
// interface and are checked at compile time below.
#pragma once

#include <cstddef>
#include <cstdint>

enum SkeletonTrackingState : int32_t {
    SkeletonNotTracked = 0,
    PositionOnly = 1,
    SkeletonTracked = 2,
};

enum JointTrackingState : int32_t {
    JointNotTracked = 0,
    Inferred = 1,
    JointTracked = 2,
};

enum JointIndex : int {
    HipCenter = 0,
    Spine,
    ShoulderCenter,
    Head,
    ShoulderLeft,
    ElbowLeft,
    WristLeft,
    HandLeft,
    ShoulderRight,
    ElbowRight,
    WristRight,
    HandRight,
    HipLeft,
    KneeLeft,
    AnkleLeft,
    FootLeft,
    HipRight,
    KneeRight,
    AnkleRight,
    FootRight,
    JointCount = 20,
};

constexpr int SkeletonSlotCount = 6;

struct Vector4 {
    float x;
    float y;
    float z;
    float w;  // carried along, never used
};

struct SkeletonData {
    int32_t trackingState;           // SkeletonTrackingState; other values act as NotTracked
    uint32_t trackingId;             // the sensor's id of this person; read only to follow one operator
    uint32_t unread[2];              // filled by the sensor, not read
    Vector4 position;
    Vector4 jointPositions[JointCount];
    int32_t jointStates[JointCount]; // JointTrackingState per joint
    uint32_t unreadTail;             // filled by the sensor, not read
};

struct SkeletonFrame {
    uint8_t header[48];              // free for the sensor or recorder, never read
    SkeletonData skeletons[SkeletonSlotCount];
};

// Same layout as a Direct2D point (D2D1_POINT_2F).
struct ScreenPoint {
    float x;
    float y;
};

struct DepthImagePoint {
    int32_t column;
    int32_t row;
};

static_assert(sizeof(Vector4) == 16, "Vector4 layout");
static_assert(sizeof(SkeletonData) == 436, "SkeletonData layout");
static_assert(sizeof(SkeletonFrame) == 2664, "SkeletonFrame layout");
static_assert(offsetof(SkeletonData, trackingState) == 0, "SkeletonData layout");
static_assert(offsetof(SkeletonData, trackingId) == 4, "SkeletonData layout");
static_assert(offsetof(SkeletonData, position) == 16, "SkeletonData layout");
static_assert(offsetof(SkeletonData, jointPositions) == 32, "SkeletonData layout");
static_assert(offsetof(SkeletonData, jointStates) == 352, "SkeletonData layout");
static_assert(offsetof(SkeletonData, unreadTail) == 432, "SkeletonData layout");
static_assert(offsetof(SkeletonFrame, skeletons) == 48, "SkeletonFrame layout");
static_assert(sizeof(ScreenPoint) == 8, "ScreenPoint layout");

// Column and row on the sensor's 320 x 240 depth-image grid; (0, 0) for a
// depth that is not above single-precision epsilon. Not clamped.
DepthImagePoint SkeletonToDepthImage(const Vector4& point);

// The point in view pixels: depth-image grid first, then scaled to the view.
ScreenPoint SkeletonToScreen(const Vector4& point, int32_t viewWidth, int32_t viewHeight);
