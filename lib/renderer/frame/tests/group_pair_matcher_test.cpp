#include <gtest/gtest.h>

#include <functional>

#include "frame_match_fixture.h"

namespace Zorv {
namespace {

using testing::group;
using testing::translated;
using testing::turned;
using testing::WorkloadBuilder;

// Transforms without a matrix-group id (the default group), each drawn by a draw call of its own,
// under an identity camera: view space is world space.
class GroupPairMatcher : public testing::FrameMatchFixture {
protected:
    // Two passes; `fill` builds each frame (0 previous, 1 current). The current record.
    const WorkloadMatch& twoFrames(const std::function<void(WorkloadBuilder&, int)>& fill) {
        passes = 0;
        for (int frame = 0; frame < 2; frame++) {
            WorkloadBuilder builder(queue.workload(static_cast<uint32_t>(frame)));
            fill(builder, frame);
            pass({static_cast<uint32_t>(frame)});
        }
        return states[1].workloadMatches[1];
    }

    // Three passes of one draw call with one tile, whose uls is `uls` of each frame; the first is
    // not matched, so that no call continues an earlier one. The third frame's tile record.
    const TileMatch& thirdFrameTile(uint32_t masks, const float uls[3], float lrs = 0.0f) {
        const uint32_t first = passes;
        for (int frame = 0; frame < 3; frame++) {
            const uint32_t ring = first + static_cast<uint32_t>(frame);
            WorkloadBuilder b(queue.workload(ring));
            DrawCall& call = b.addDrawCall(0, 0);
            call.tileCount = 1;
            RDPTile tile;
            tile.masks = masks;
            tile.uls = uls[frame];
            tile.lrs = lrs;
            b.w.drawData.rdpTiles.push_back(tile);
            b.w.drawData.callTiles.emplace_back();
            pass({ring}, frame > 0);
        }
        return states[(passes + 1) % 2].workloadMatches[first + 2].tileMatches[0];
    }

    static uint32_t drawn(WorkloadBuilder& b, const Matrix4x4& m, uint32_t triangles = 1, uint32_t groupIndex = 0) {
        const uint32_t t = b.addWorld(m, groupIndex);
        b.addDrawCall(t, t, triangles);
        return t;
    }
};

TEST_F(GroupPairMatcher, draw_calls_of_different_group_ids_are_not_paired) {
    for (const auto& [previousId, matched] : {std::pair{7u, true}, {8u, false}}) {
        const WorkloadMatch& record = twoFrames([&](WorkloadBuilder& b, int frame) {
            drawn(b, translated(frame * 10.0f), 1, b.addGroup(group(frame == 0 ? previousId : 7, 1)));
        });
        EXPECT_EQ(record.worldMatches[1].matched, matched) << previousId;
    }
}

// Moved 1000 units, too far for every heuristic but the common offset; under one key or each
// under its own.
TEST_F(GroupPairMatcher, a_common_offset_needs_three_transforms) {
    for (const auto& [count, matched] : {std::pair{3, true}, {2, false}}) {
        for (bool ownKeys : {false, true}) {
            const WorkloadMatch& record = twoFrames([&](WorkloadBuilder& b, int frame) {
                for (int k = 0; k < count; k++)
                    drawn(b, translated(frame * 1000.0f + k * 10.0f, 0.3f * k), ownKeys ? 1 + k : 1);
            });
            for (int k = 1; k <= count; k++) {
                EXPECT_EQ(record.worldMatches[k].matched, matched) << count << ownKeys;
                if (matched) {
                    EXPECT_EQ(record.worldMatches[k].previousIndex, static_cast<uint32_t>(k));
                }
            }
        }
    }
}

// Three transforms moved 1000 units make the common offset; a fourth pairs by it only within a
// tenth of a unit, even in the same quarter-unit cell.
TEST_F(GroupPairMatcher, the_common_offset_pairs_within_a_tenth_of_a_unit) {
    for (const auto& [off, matched] : {std::pair{0.05f, true}, {0.12f, false}, {0.5f, false}}) {
        for (bool ownKeys : {false, true}) {
            const WorkloadMatch& record = twoFrames([&](WorkloadBuilder& b, int frame) {
                for (int k = 0; k < 4; k++) {
                    const float moved = frame * (k == 3 ? 1000.0f + off : 1000.0f);
                    drawn(b, translated(moved + k * 10.0f), ownKeys ? 1 + k : 1);
                }
            });
            EXPECT_TRUE(record.worldMatches[3].matched) << off << ownKeys;
            EXPECT_EQ(record.worldMatches[4].matched, matched) << off << ownKeys;
        }
    }
}

TEST_F(GroupPairMatcher, a_single_pair_matches_within_150_units_unless_one_side_is_mirrored) {
    Matrix4x4 mirrored = Matrix4x4::identity();
    mirrored[0][0] = -1.0f;
    struct Case {
        float distance;
        bool mirror;
        bool matched;
    };
    for (const Case& c : {Case{150.0f, false, true}, Case{150.5f, false, false}, Case{0.0f, true, false}}) {
        const WorkloadMatch& record = twoFrames([&](WorkloadBuilder& b, int frame) {
            drawn(b, (frame == 1 && c.mirror ? mirrored : Matrix4x4::identity()) * translated(frame * c.distance));
        });
        EXPECT_EQ(record.worldMatches[1].matched, c.matched) << c.distance << c.mirror;
    }
}

// Each anchor is a single pair turned by a degree (so that no exact offset pairs it). With 64
// anchors the pair that moved 120 units is held to 100 from its anchor's prediction; with 65
// no anchor is used and the limit is 150. A single pair 150.5 apart is not matched and makes
// no 65th anchor.
TEST_F(GroupPairMatcher, more_than_64_anchors_are_not_used) {
    struct Case {
        int anchors;
        bool farPair;
        bool matched;
    };
    for (const Case& c : {Case{64, false, false}, Case{65, false, true}, Case{64, true, false}}) {
        const WorkloadMatch& record = twoFrames([&](WorkloadBuilder& b, int frame) {
            for (int k = 0; k < c.anchors; k++) drawn(b, turned(frame * 1.0f) * translated(0, 0, 10.0f + k), 1 + k);
            drawn(b, translated(frame * 120.0f), 1000);
            drawn(b, translated(frame * 120.0f, 20.0f), 1000);
            if (c.farPair) drawn(b, translated(0, frame * 150.5f, -400.0f), 500);
        });
        const int bucket = c.anchors + 1;
        EXPECT_TRUE(record.worldMatches[1].matched);
        EXPECT_EQ(record.worldMatches[bucket].matched, c.matched) << c.anchors << c.farPair;
        EXPECT_EQ(record.worldMatches[bucket + 1].matched, c.matched) << c.anchors << c.farPair;
        if (c.matched) {
            EXPECT_EQ(record.worldMatches[bucket + 1].previousIndex, static_cast<uint32_t>(bucket + 1));
        }
        if (c.farPair) {
            EXPECT_FALSE(record.worldMatches[bucket + 2].matched);
        }
    }
}

// Draw calls whose triangle counts changed have different keys: only the fallback pairs them.
TEST_F(GroupPairMatcher, the_fallback_takes_at_most_128_transforms_a_side) {
    for (const auto& [count, matched] : {std::pair{128, true}, {129, false}}) {
        const WorkloadMatch& record = twoFrames([&](WorkloadBuilder& b, int frame) {
            for (int k = 0; k < count; k++) drawn(b, translated(k * 20.0f), 1 + frame);
        });
        EXPECT_EQ(record.worldMatches[1].matched, matched) << count;
        EXPECT_EQ(record.worldMatches[count].matched, matched) << count;
        if (matched) {
            EXPECT_EQ(record.worldMatches[count].previousIndex, static_cast<uint32_t>(count));
        }
    }
}

// Draw calls alike in all that their keys hash pair in the order they were drawn, and their
// tiles with them, each moved by its index; the previous frame's extra last one pairs with none.
TEST_F(GroupPairMatcher, draw_calls_under_one_key_pair_in_the_order_they_were_drawn) {
    for (uint32_t count : {3u, 40u}) {
        const WorkloadMatch& record = twoFrames([&](WorkloadBuilder& b, int frame) {
            for (uint32_t j = 0; j < count + (frame == 0 ? 1 : 0); j++) {
                DrawCall& call = b.addDrawCall(0, 0);
                call.tileIndex = j;
                call.tileCount = 1;
                RDPTile tile;
                tile.masks = 256;
                tile.uls = static_cast<float>(10 * j + (frame == 0 ? 0 : j));
                b.w.drawData.rdpTiles.push_back(tile);
                b.w.drawData.callTiles.emplace_back();
            }
        });
        for (uint32_t j = 0; j < count; j++) {
            EXPECT_TRUE(record.tileMatches[j].matched) << count << " " << j;
            EXPECT_EQ(record.tileMatches[j].delta[0], static_cast<float>(j)) << count << " " << j;
        }
    }
}

TEST_F(GroupPairMatcher, a_tile_that_wraps_its_masked_period_keeps_its_delta) {
    for (float uls : {1012.0f, 1020.0f, 4.0f}) {
        const uint32_t ring = passes;
        WorkloadBuilder b(queue.workload(ring));
        DrawCall& call = b.addDrawCall(0, 0);
        call.tileCount = 1;
        RDPTile tile;
        tile.masks = 256;
        tile.uls = uls;
        b.w.drawData.rdpTiles.push_back(tile);
        DrawCallTile callTile;
        callTile.textureId = 0x1234;
        b.w.drawData.callTiles.push_back(callTile);
        pass({ring});
    }
    const TileMatch& match = states[0].workloadMatches[2].tileMatches[0];
    EXPECT_TRUE(match.matched);
    EXPECT_TRUE(tilesChanged);
    EXPECT_EQ(match.delta[0], 8.0f);
    EXPECT_EQ(match.base[0], -4.0f);
    EXPECT_EQ(match.delta[1], 0.0f);
}

// A coordinate continues when its rounded value, halves away from zero, is the rounded previous
// one moved by the older delta; a coordinate beyond 32 bits in the same tile changes nothing.
TEST_F(GroupPairMatcher, a_tile_coordinate_continues_by_its_value_rounded_halves_away_from_zero) {
    struct Case {
        float uls[3];
        float lrs;
        float delta;  // of uls after the third pass
    };
    const Case cases[] = {
        {{10.0f, 11.5f, 12.5f}, 0.0f, 1.5f},  // 12.5 rounds to 13, as 11.5 + 1.5 does
        {{-10.0f, -11.5f, -12.5f}, 0.0f, -1.5f},
        {{10.0f, 11.5f, 13.6f}, 0.0f, 13.6f - 11.5f},
        {{10.0f, 11.5f, 12.5f}, 0x1p31f, 1.5f},
    };
    for (const Case& c : cases) {
        const TileMatch& match = thirdFrameTile(256, c.uls, c.lrs);
        EXPECT_TRUE(match.matched) << c.uls[2];
        EXPECT_EQ(match.delta[0], c.delta) << c.uls[2] << " " << c.lrs;
        EXPECT_EQ(match.base[0], c.uls[2] - (c.uls[1] - c.uls[0])) << c.uls[2];
        EXPECT_EQ(match.delta[2], 0.0f) << c.lrs;
    }
}

// A coordinate that moves back by the older delta's opposite lands, rounded, a whole masked
// period from where the older delta carries it: it continues and keeps that delta, for masks
// whose period is a power of two and others.
TEST_F(GroupPairMatcher, a_tile_coordinate_continues_a_whole_masked_period_away) {
    struct Case {
        uint32_t mask;
        float uls[3];
        float delta;  // of uls after the third pass
    };
    const Case cases[] = {
        {128, {255.6f, 0.0f, 255.6f}, -255.6f},  // 256 and -256 are alike within 512
        {100, {199.6f, 0.0f, 199.6f}, -199.6f},  // 200 and -200 are alike within 400
        {100, {199.6f, 0.0f, 150.0f}, 150.0f},
    };
    for (const Case& c : cases) {
        const TileMatch& match = thirdFrameTile(c.mask, c.uls);
        EXPECT_TRUE(match.matched) << c.mask;
        EXPECT_EQ(match.delta[0], c.delta) << c.mask << " " << c.uls[2];
    }
}

// The look-at of a draw call is read from its first vertex, where that vertex exists.
TEST_F(GroupPairMatcher, look_ats_pair_even_unchanged_but_only_through_a_vertex_that_exists) {
    struct Case {
        uint32_t triangles;
        uint32_t faceStart;
        uint32_t vertex;
        bool matched;
    };
    for (const Case& c : {Case{1, 0, 0, true}, Case{0, 0, 0, false}, Case{1, 5, 0, false}, Case{1, 0, 7, false}}) {
        lookAtsChanged = false;
        const WorkloadMatch& record = twoFrames([&](WorkloadBuilder& b, int) {
            DrawCall& call = b.addDrawCall(0, 0, c.triangles);
            call.geometryMode = 0x60000;
            call.faceIndicesStart = c.faceStart;
            b.w.drawData.faceIndices.assign(3, c.vertex);
            b.w.drawData.lookAtIndices.assign(1, 0);
            b.w.drawData.rspLookAt.assign(1, RSPLookAt{{0, 1, 0}, {1, 0, 0}});
        });
        EXPECT_EQ(record.lookAtMatches[0].matched, c.matched) << c.triangles << c.faceStart << c.vertex;
        EXPECT_EQ(lookAtsChanged, c.matched);
        EXPECT_EQ(record.lookAtMatches[0].deltaX.y, 0.0f);
    }
}

}  // namespace
}  // namespace Zorv
