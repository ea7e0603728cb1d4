// Projection of skeleton-space points onto the depth-image grid and the view.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/recording.h"
#include "sensor/skeleton.h"

namespace {

// Checks how skeleton points land on the 320 by 240 depth grid and, scaled from there, on a view
// of any size, and that recordings survive a round trip through a file. SkeletonToScreen builds on
// the truncated grid cell of SkeletonToDepthImage, so a change in the projection moves both sets
// of expected values. The recording test stands apart and needs a writable temporary directory.
struct DepthCase {
    Vector4 point;
    int column;
    int row;
};

TEST(SkeletonToDepthImage, ProjectsAndTruncatesTowardZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The column is x * 285.63 / z + 160.5 and the row is 120.5 - y * 285.63 / z, so y points up
    // while rows count down. For y = 1 at depth 1 that is -165.13, giving -165: points off the
    // grid are not clamped. NaN fails any comparison, so it takes the same path as a depth of
    // zero.
    const DepthCase cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, 160, 120},
        {{1.0f, 1.0f, 1.0f, 1.0f}, 446, -165},
        {{-0.6f, 0.5f, 1.0f, 1.0f}, -10, -22},  // -10.878 truncates to -10
        {{0.3f, -0.2f, 2.0f, 0.0f}, 203, 149},
        // Depths that do not pass the strict epsilon test.
        {{0.5f, 0.5f, 0.0f, 1.0f}, 0, 0},
        {{0.5f, 0.5f, -1.0f, 1.0f}, 0, 0},
        {{0.5f, 0.5f, 1.1920929e-7f, 1.0f}, 0, 0},
        {{0.5f, 0.5f, nan, 1.0f}, 0, 0},
    };
    for (const DepthCase& c : cases) {
        DepthImagePoint p = SkeletonToDepthImage(c.point);
        EXPECT_EQ(p.column, c.column) << c.point.x << "," << c.point.y << "," << c.point.z;
        EXPECT_EQ(p.row, c.row) << c.point.x << "," << c.point.y << "," << c.point.z;
    }
}

TEST(SkeletonToDepthImage, MultiplierIsTheSinglePrecisionConstant)
{
    // x * 285.6300048828125 / z + 160.5 lands on 446.0 only with the
    // widened single constant; 285.63 as a double would give 445.99...
    const float z = 1.0f;
    const float x = static_cast<float>((446.0 - 160.5) / 285.6300048828125);
    // The expected value starts from x after its rounding to float, so that rounding affects both
    // sides equally and only the multiplier is tested.
    double expected = static_cast<double>(x) * 285.6300048828125 / z + 160.5;
    EXPECT_EQ(SkeletonToDepthImage({x, 0.0f, z, 0.0f}).column, static_cast<int>(expected));
}

TEST(SkeletonToDepthImage, WHasNoInfluence)
{
    // Infinity is included because it would spread through nearly any arithmetic that used w.
    for (float w : {0.0f, 1.0f, -7.5f, std::numeric_limits<float>::infinity()}) {
        DepthImagePoint p = SkeletonToDepthImage({0.25f, -0.4f, 1.7f, w});
        DepthImagePoint q = SkeletonToDepthImage({0.25f, -0.4f, 1.7f, 0.0f});
        EXPECT_EQ(p.column, q.column);
        EXPECT_EQ(p.row, q.row);
    }
}

struct ScreenCase {
    Vector4 point;
    int width;
    int height;
    float x;
    float y;
};

TEST(SkeletonToScreen, ScalesTheGridToTheView)
{
    // Without a usable depth the grid cell is (0, 0), so the point lands in the view's corner, not
    // its centre.
    const ScreenCase cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, 640, 480, 320.0f, 240.0f},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 641, 481, 320.5f, 240.5f},
        {{0.0f, 0.0f, 0.0f, 1.0f}, 640, 480, 0.0f, 0.0f},
        {{1.0f, 1.0f, 1.0f, 1.0f}, 768, 576, 446 * 768 / 320.0f, -165 * 576 / 240.0f},
        // 203 * 768 / 320 = 487.2 is rounded from double to the nearest single.
        {{0.3f, -0.2f, 2.0f, 0.0f}, 768, 576, static_cast<float>(203 * 768 / 320.0), 149 * 576 / 240.0f},
    };
    for (const ScreenCase& c : cases) {
        ScreenPoint p = SkeletonToScreen(c.point, c.width, c.height);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(SkeletonToScreen, GridCornerMapsToViewCorner)
{
    // x = 160 / F and y = -120 / F at depth 1 land on grid (320, 240).
    const double f = 285.6300048828125;
    // The added half cell gives 320.5 and 240.5 before truncation, so the rounding of these
    // quotients to float cannot tip the result into the next cell.
    Vector4 corner = {static_cast<float>(160.0 / f), static_cast<float>(-120.0 / f), 1.0f, 0.0f};
    DepthImagePoint grid = SkeletonToDepthImage(corner);
    ASSERT_EQ(grid.column, 320);
    ASSERT_EQ(grid.row, 240);
    ScreenPoint p = SkeletonToScreen(corner, 777, 555);
    EXPECT_EQ(p.x, 777.0f);
    EXPECT_EQ(p.y, 555.0f);
}

TEST(Recording, RoundTripsAndRejectsPartialFrames)
{
    std::string path = ::testing::TempDir() + "dantrel-recording-test.bin";
    std::vector<SkeletonFrame> frames(3);
    // Clearing the raw memory sets any padding bytes too, which the memcmp over whole frames below
    // depends on.
    std::memset(frames.data(), 0, frames.size() * sizeof(SkeletonFrame));
    for (size_t i = 0; i < frames.size(); ++i) {
        StampFrameHeader(&frames[i], static_cast<uint32_t>(i), static_cast<uint32_t>(33 * i));
        frames[i].skeletons[1].trackingState = SkeletonTracked;
        frames[i].skeletons[1].jointPositions[Head].y = 0.5f + i;
    }
    std::string error;
    ASSERT_TRUE(WriteRecording(path, frames, &error)) << error;
    std::vector<SkeletonFrame> back;
    ASSERT_TRUE(ReadRecording(path, &back, &error)) << error;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(0, std::memcmp(back.data(), frames.data(), 3 * sizeof(SkeletonFrame)));

    FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputc(0, file);
    // Closing the file writes out the buffered byte; before that, the reader might still see three
    // whole frames.
    std::fclose(file);
    EXPECT_FALSE(ReadRecording(path, &back, &error));
    EXPECT_NE(error.find("not a whole number"), std::string::npos) << error;

    EXPECT_FALSE(ReadRecording(path + ".missing", &back, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    std::remove(path.c_str());
}

}  // namespace
