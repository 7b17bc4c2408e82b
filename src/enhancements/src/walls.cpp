/*
 * Keeps the player's car out of track walls, and holds a test that throws the car at them.
 * wall_pushout reruns the game's collision, shifts the car by the largest push a wheel asks for,
 * and repeats until no push is left or a limit stops it. It then hands over to wall_safety_net,
 * which remembers the last position on the track and puts a car found off it back there. For the
 * test, wall_test_harness picks shoves and counts hold_ down, and wall_test_hold reads both to
 * force the car's motion. The free functions at the end pass their calls to one shared WallGuard.
 */
#include "enhancements/walls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "car_views.h"
#include "enhancements/pedals.h"
#include "enhancements/track_view.h"
#include "game_calls.h"
#include "game_memory.h"
#include "platform/output_file.h"

namespace vantor {

namespace {

using car_views::CarObject;
using car_views::CarRecord;
using car_views::CentreRecord;
using car_views::Point;
using car_views::TrackPolygons;
using car_views::WheelContact;

// Passes 0 to 2 push along the wall's normal and 3 to 5 straight back. The loop's seventh round
// only measures what is left, so the car is moved at most six times.
constexpr std::uint32_t max_passes = 6;
// A wheel whose two points lie closer than this still counts in the wheel mask but asks for no
// push. That also keeps the later division by the length away from zero.
constexpr double min_penetration = 1e-6;
constexpr double deepest_pushed = 600.0;  // a wheel deeper than this is left to the game
constexpr double shallow = 40.0;          // a shallow first pass needs two wheels of one side or axle
constexpr double push_beyond = 0.5;
// How far beyond a polygon's edge a point may lie and still count as on the track. The escape
// margin is the wider one, so a position the safety net accepts is not reported as an escape.
constexpr double inside_margin = 2.0;
constexpr double escape_margin = 3.0;
constexpr double repair_reach = 600.0;
// These limit the log lines only; pushes and repairs go on after the counts are reached.
constexpr std::uint32_t push_log_limit = 20000;
constexpr std::uint32_t repair_log_limit = 40;

constexpr std::int32_t hold_start = 40;
constexpr std::uint32_t teleport_picks = 200;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
// The result lies from 0 up to, but not including, 360 for inputs from -720 up. fmod keeps the
// sign of its first operand, hence the 720: -90 becomes 630 and then 270.
double wrap_degrees(double degrees) { return std::fmod(degrees + 720.0, 360.0); }

// Bit k stands for wheel k: 5 is wheels 0 and 2, 10 is wheels 1 and 3, 15 all four. Other masks,
// such as 1, 3 or 7, do not pass.
bool pair_of_wheels(std::uint32_t mask) { return mask == 5 || mask == 10 || mask == 15; }

// The car's four wheel records and its centre record, when they all lie in game memory.
bool wheel_records_valid(const CarRecord& car) {
    for (std::uint32_t k = 0; k < CarRecord::wheels; ++k) {
        if (!game_memory::is_game_record(car.wheel(k), WheelContact::size)) {
            return false;
        }
    }
    return game_memory::is_game_record(car.centre(), CentreRecord::size);
}

// The game's wall collision for the car's section, again, so that its records describe where
// the car is now.
void rerun_wall_collision(std::uint8_t* rdram, const RegisterContext& ctx, const CentreRecord& centre) {
    game_calls::call_on_copy(rdram, ctx, game_calls::resolve_wall_collision, {0u, centre.section()});
}

// The object and the car record each hold a position, so both take the same shift; moving one
// alone would make them disagree.
void move_car(const CarRecord& car, const CarObject& object, Point delta) {
    object.move(delta);
    car.move(delta);
}

}  // namespace

bool point_in_track(std::uint8_t* rdram, std::uint32_t list, double x, double z, double margin) {
    const TrackPolygons track{rdram, list};
    if (!track.valid()) {
        return false;
    }
    for (std::uint32_t i = 0, count = track.count(); i < count; ++i) {
        const std::uint32_t n = track.vertex_count(i);
        // Without this, a polygon with no vertices would skip the edge loop with inside still true
        // and would hold any point.
        if (n < 3) {
            continue;
        }
        // Vertices are read edge by edge: most polygons fail at their first edges.
        const Point first = track.vertex(i, 0);
        Point a = first;
        bool inside = true;
        for (std::uint32_t j = 0; j < n && inside; ++j) {
            const Point b = j + 1 < n ? track.vertex(i, j + 1) : first;
            // The cross product is the distance from the edge times the edge's length, negative on
            // the outer side. For the edge (0,0) to (10,0) and the point (5,-1) it is -10; with
            // margin 2 the limit is -20, so the point passes, while (5,-3) gives -30 and fails.
            const double cross = (z - a.z) * (b.x - a.x) - (x - a.x) * (b.z - a.z);
            // The edge's length only matters for a point beyond the edge.
            const double ex = b.x - a.x, ez = b.z - a.z;
            inside = cross >= 0.0 || cross >= -margin * std::sqrt(ex * ex + ez * ez);
            a = b;
        }
        if (inside) {
            return true;
        }
    }
    return false;
}

WallGuard::WallGuard(PortSwitches switches, const PedalTable& pedals, FrameCounter frame, LogStreams logs)
    : switches_(std::move(switches)),
      pedals_(pedals),
      frame_(std::move(frame)),
      logs_(logs),
      seed_(switches_.wall_test_seed) {}

// Stores one line about the wheels and centre for a later escape report. wall_pushout calls it
// only with wall_log on, so the track dump and the trail need that switch too.
void WallGuard::describe(std::uint8_t* rdram, std::uint32_t car_address, std::uint32_t object_address,
                         std::uint32_t centre_address) {
    const CarRecord car{rdram, car_address};
    const CarObject object{rdram, object_address};
    const CentreRecord centre{rdram, centre_address};
    char text[description_length + 1];
    std::size_t length = 0;
    const auto append = [&](const char* format, auto... values) {
        if (length < sizeof text) {
            const int written = std::snprintf(text + length, sizeof text - length, format, values...);
            // snprintf returns the length the full text would have had, so the sum is cut back to
            // the last usable place; a negative result counts as nothing written.
            length = std::min(sizeof text - 1, length + static_cast<std::size_t>(std::max(written, 0)));
        }
    };
    append("step %u f%u speed %.0f:", step_, frame_(), car.travel_speed());
    for (std::uint32_t k = 0; k < CarRecord::wheels; ++k) {
        const WheelContact wheel{rdram, car.wheel(k)};
        append(" [%u %08X t %.2f %.2f c %.2f %.2f w %.1f]", k, wheel.flags(), wheel.t().x, wheel.t().z, wheel.c().x,
               wheel.c().z, static_cast<double>(wheel.wall_angle()));
    }
    append(" centre %08X obj %.1f %.1f c %.1f %.1f w %.1f", centre.state(), object.position().x, object.position().z,
           centre.contact().x, centre.contact().z, static_cast<double>(centre.wall_angle()));
    descriptions_[described_++ % description_count].assign(text, length);

    if (!dumped_) {
        // Set before the dump is tried, so a missing path or a file that cannot be opened is not
        // tried again on later steps.
        dumped_ = true;
        dump_track(rdram, centre.polygon_list());
    }
    if (switches_.wall_trail) {
        std::fprintf(logs_.err, "[trail] %u %.1f %.1f %.1f %d y %.1f\n", step_, object.position().x,
                     object.position().z, car.heading(),
                     point_in_track(rdram, centre.polygon_list(), object.position().x, object.position().z, 0.0),
                     object.y());
    }
}

void WallGuard::dump_track(std::uint8_t* rdram, std::uint32_t list) const {
    if (!switches_.track_dump) {
        return;
    }
    const TrackPolygons track{rdram, list};
    if (!track.valid()) {
        return;
    }
    std::FILE* file = platform::open_c_file(*switches_.track_dump, "w");
    if (file == nullptr) {
        return;
    }
    for (std::uint32_t i = 0; i < track.count(); ++i) {
        // One line for each polygon: its index, first word and surface flags, then the x and z of
        // its vertices in order.
        std::fprintf(file, "%u %08X %04X", i, track.first_word(i), unsigned{track.surface_flags(i)});
        for (std::uint32_t k = 0; k < track.vertex_count(i); ++k) {
            const Point v = track.vertex(i, k);
            std::fprintf(file, " %.1f %.1f", v.x, v.z);
        }
        std::fputc('\n', file);
    }
    std::fclose(file);
}

void WallGuard::wall_pushout(std::uint8_t* rdram, const RegisterContext& ctx, std::uint32_t car_address) {
    if (!game_memory::is_game_record(car_address, CarRecord::size) || !pedals_.is_player_car(car_address)) {
        return;
    }
    const CarRecord car{rdram, car_address};
    const std::uint32_t object_address = read_u32(rdram, game_memory::current_car_word);
    if (!game_memory::is_game_record(object_address, CarObject::size) || !wheel_records_valid(car)) {
        return;
    }
    const CarObject object{rdram, object_address};
    const CentreRecord centre{rdram, car.centre()};

    // The records left by the last collision run decide whether the loop starts at all. A wall
    // angle of zero or more marks a wheel in contact, so a car clear of walls costs no rerun.
    bool contact = false;
    for (std::uint32_t k = 0; k < CarRecord::wheels; ++k) {
        contact = contact || WheelContact{rdram, car.wheel(k)}.wall_angle() >= 0.0f;
    }
    if (switches_.wall_log) {
        describe(rdram, car_address, object_address, centre.address());
    }

    Point total;
    std::uint32_t passes = 0;
    std::uint32_t mask = 0;
    double size = 0.0;
    for (std::uint32_t pass = 0; contact && !switches_.wall_off; ++pass) {
        // Each pass has to measure again, because the move made by the pass before has put the
        // wheel records out of date.
        rerun_wall_collision(rdram, ctx, centre);
        Point push;
        size = 0.0;
        mask = 0;
        double deepest = 0.0;
        for (std::uint32_t k = 0; k < CarRecord::wheels; ++k) {
            const WheelContact wheel{rdram, car.wheel(k)};
            const double angle = wheel.wall_angle();
            // Written as a negation so that an angle that is not a number is skipped as well as a
            // negative one.
            if (!(angle >= 0.0)) {
                continue;
            }
            mask |= 1u << k;
            const Point d{wheel.c().x - wheel.t().x, wheel.c().z - wheel.t().z};
            const double length = std::hypot(d.x, d.z);
            if (length < min_penetration) {
                continue;
            }
            deepest = std::max(deepest, length);
            Point wheel_push;
            double wheel_size = 0.0;
            if (pass < 3) {
                // Along the wall's normal, half a unit beyond the wall.
                const Point normal{-std::sin(radians(angle)), std::cos(radians(angle))};
                const double depth = std::max(0.0, d.x * normal.x + d.z * normal.z);
                wheel_push = {(depth + push_beyond) * normal.x, (depth + push_beyond) * normal.z};
                // A way back that runs along the wall or against the normal has depth 0. The small
                // floor keeps size above zero, so the loop does not take the car for free.
                wheel_size = std::max(0.001, depth);
            } else {
                // The normal has not freed the car: straight back the way the wheel went in.
                const double factor = push_beyond / length + 1.0;
                wheel_push = {d.x * factor, d.z * factor};
                wheel_size = length;
            }
            // Only the largest push is used, not a sum, since the wheels move together and often
            // meet the same wall. On equal sizes the later wheel wins.
            if (wheel_size >= size) {
                push = wheel_push;
                size = wheel_size;
            }
        }
        // The measurement comes before this test, so size holds what is left when the loop ends
        // and the log line can report it.
        if (pass == max_passes || size == 0.0 || deepest > deepest_pushed) {
            break;
        }
        // Checked on the first pass only. Wheel 0 alone at depth 10 is left to the game, but
        // wheels 0 and 2 at that depth are pushed, and so is one wheel at depth 40.
        if (pass == 0 && deepest < shallow && !pair_of_wheels(mask)) {
            break;
        }
        move_car(car, object, push);
        total.x += push.x;
        total.z += push.z;
        ++passes;
    }
    if (switches_.wall_log && (passes > 0 || size > 0.0) && push_logs_ < push_log_limit) {
        ++push_logs_;
        std::fprintf(logs_.err, "[wall] f%u mask %X moved %.1f %.1f in %d, left %.1f; speed %.0f heading %.0f travel %.0f\n",
                     frame_(), mask, total.x, total.z, static_cast<int>(passes), size, car.speed(), car.heading(),
                     car.travel_direction());
    }
    // Runs even when there was no contact or the push is switched off, because the last good
    // position has to be kept up to date.
    wall_safety_net(rdram, ctx, car_address, object_address, centre.address());
}

void WallGuard::wall_safety_net(std::uint8_t* rdram, const RegisterContext& ctx, std::uint32_t car_address,
                                std::uint32_t object_address, std::uint32_t centre_address) {
    if (switches_.wall_net_off || !game_memory::is_game_record(car_address, CarRecord::size) ||
        !game_memory::is_game_record(object_address, CarObject::size) ||
        !game_memory::is_game_record(centre_address, CentreRecord::size)) {
        return;
    }
    const CarRecord car{rdram, car_address};
    const CarObject object{rdram, object_address};
    const CentreRecord centre{rdram, centre_address};
    if (!TrackPolygons{rdram, centre.polygon_list()}.valid()) {
        return;
    }
    // The modulo keeps the index in range; cars whose table indices differ by a multiple of the
    // slot count share a slot.
    Slot& slot = slots_[car.table_index() % slots_.size()];
    const Point at = object.position();
    if (point_in_track(rdram, centre.polygon_list(), at.x, at.z, inside_margin)) {
        slot = {true, at.x, at.z};
        return;
    }
    const Point back{slot.x - at.x, slot.z - at.z};
    // With the slot at (100, 200) and the car at (130, 240) the way back is (-30, -40), 50 long,
    // so the car is put back. Beyond repair_reach the slot is dropped instead.
    if (!slot.valid || std::hypot(back.x, back.z) > repair_reach) {
        // Placed elsewhere by the game: nothing to go back to until the car is on the track again.
        slot.valid = false;
        return;
    }
    move_car(car, object, back);
    // Has to follow the move, so that the records describe the place the car was put back to.
    rerun_wall_collision(rdram, ctx, centre);
    if (repair_logs_ < repair_log_limit) {
        ++repair_logs_;
        std::fprintf(logs_.err,
                     "[wall] f%u car outside the track at %.0f %.0f (heading %.0f, %.0f km/h): put back at %.0f %.0f\n",
                     frame_(), at.x, at.z, car.heading(), car.speed(), slot.x, slot.z);
    }
}

double WallGuard::random() {
    // A linear congruential step that relies on unsigned wrap-around. Dropping the low 8 bits
    // leaves 24, and dividing by 2 to the power 24 gives a value from 0 up to, but not including,
    // 1. The same seed repeats the same run of shoves.
    seed_ = seed_ * 1664525u + 1013904223u;
    return static_cast<double>(seed_ >> 8) / 16777216.0;
}

void WallGuard::report_escape(std::uint8_t* rdram, std::uint32_t list, double x, double z) {
    if (trials_ == 0 || point_in_track(rdram, list, x, z, escape_margin)) {
        return;
    }
    ++escapes_;
    std::fprintf(logs_.err, "[walltest] ESCAPE %u of %u trials: at %.0f %.0f\n", escapes_, trials_, x, z);
    for (std::size_t i = 0; i < description_count; ++i) {
        // described_ already points at the next place to be overwritten, which is the oldest line,
        // so the lines come out from oldest to newest.
        std::fprintf(logs_.err, "      %s\n", descriptions_[(described_ + i) % description_count].c_str());
    }
}

void WallGuard::teleport(std::uint8_t* rdram, std::uint32_t car_address, std::uint32_t object_address,
                         std::uint32_t centre_address) {
    const CarRecord car{rdram, car_address};
    const CentreRecord centre{rdram, centre_address};
    const TrackPolygons track{rdram, centre.polygon_list()};
    const Point at = CarObject{rdram, object_address}.position();
    // Judges where the previous trial ended, so it must come before the car is placed anew and
    // trials_ goes up.
    report_escape(rdram, track.address(), at.x, at.z);
    // A track without polygons has nowhere to go.
    if (!track.valid() || track.count() == 0) {
        return;
    }
    ++trials_;
    std::uint32_t polygon = 0;
    // Tries random polygons until one has a wanted surface flag. If none of the picks fits, the
    // last one is used, so the search always ends.
    for (std::uint32_t pick = 0; pick < teleport_picks; ++pick) {
        polygon = static_cast<std::uint32_t>(std::floor(random() * track.count())) % track.count();
        if ((track.surface_flags(polygon) & switches_.wall_test_flags) != 0) {
            break;
        }
    }
    Point centroid;
    const std::uint32_t n = track.vertex_count(polygon);
    for (std::uint32_t k = 0; k < n; ++k) {
        const Point v = track.vertex(polygon, k);
        centroid.x += v.x / n;
        centroid.z += v.z / n;
    }
    CarObject{rdram, object_address}.place(centroid);
    car.place(centroid);
    // The probes get the new polygon along with the new position, so they do not go on from the
    // section the car has left.
    const auto place_probe = [&](std::uint32_t probe_address) {
        if (game_memory::is_game_record(probe_address, car_views::TrackProbe::size)) {
            const car_views::TrackProbe probe{rdram, probe_address};
            probe.set_target(centroid);
            probe.set_state(car_views::with_section(probe.state(), polygon));
        }
    };
    for (std::uint32_t k = 0; k < CarRecord::wheels; ++k) {
        if (game_memory::is_game_address(car.wheel(k))) {
            place_probe(WheelContact{rdram, car.wheel(k)}.probe().address());
        }
    }
    place_probe(centre.first_probe());
    std::fprintf(logs_.err, "[walltest] trial %u: polygon %u at %.0f %.0f\n", trials_, polygon, centroid.x, centroid.z);
}

void WallGuard::wall_test_harness(std::uint8_t* rdram, std::uint32_t car_address) {
    const std::uint32_t period = switches_.wall_test_period;
    const std::uint32_t object_address = read_u32(rdram, game_memory::current_car_word);
    if (period == 0 || !pedals_.is_player_car(car_address) ||
        !game_memory::is_game_record(car_address, CarRecord::size) ||
        !game_memory::is_game_record(object_address, CarObject::size)) {
        return;
    }
    const CarRecord car{rdram, car_address};
    const Point at = CarObject{rdram, object_address}.position();
    ++step_;
    if (step_ % period == 0) {
        if (switches_.wall_test_teleport && game_memory::is_game_record(car.centre(), CentreRecord::size)) {
            teleport(rdram, car_address, object_address, car.centre());
        }
        hold_ = hold_start;
        shove_.travel = random() * 360.0;
        const auto kind = static_cast<std::uint32_t>(std::floor(random() * 5.0));
        // Kinds 0 to 3 turn the car across, against or along its travel; kind 4 draws a free
        // angle. That takes one more random number, which shifts the values of later shoves.
        constexpr double offsets[4] = {90.0, -90.0, 0.0, 180.0};
        const double offset = kind < 4 ? offsets[kind] : random() * 360.0;
        shove_.heading = wrap_degrees(shove_.travel + offset);
        shove_.speed = random() * 65.0 + 15.0;
        shove_.spin = (2.0 * random() - 1.0) * switches_.wall_test_spin;
        std::fprintf(logs_.err, "[walltest] f%u step %u: shove travel %.1f heading %.1f speed %.0f spin %.1f\n",
                     frame_(), step_, shove_.travel, shove_.heading, shove_.speed, shove_.spin);
    }
    if (hold_ > 0) {
        // The log starts three calls after the shove. The position is read before a teleport, so
        // the next call's distance still includes the jump, and these steps are clear of it.
        if (hold_ >= 35 && hold_ <= 37) {
            std::fprintf(logs_.err, "[walltest]   moved %.1f a step at %.0f (%.0f)\n",
                         std::hypot(at.x - previous_x_, at.z - previous_z_), car.speed(), car.travel_speed());
        }
        --hold_;
    }
    previous_x_ = at.x;
    previous_z_ = at.z;
}

// Forces the last shove's motion onto the car while it is fresh. With wall_test_hold at 10 it acts
// while hold_ is above 30; hold_ is already 39 after the harness call that made the shove.
void WallGuard::wall_test_hold(std::uint8_t* rdram, std::uint32_t car_address) {
    // Only after a shove, also with a hold longer than the shove's counter.
    if (switches_.wall_test_period == 0 || hold_ <= 0 || hold_ <= hold_start - switches_.wall_test_hold ||
        !pedals_.is_player_car(car_address) || !game_memory::is_game_record(car_address, CarRecord::size)) {
        return;
    }
    const CarRecord car{rdram, car_address};
    car.set_travel_direction(shove_.travel);
    // With wall_test_turn_once the heading is set only at the first count after the shove; later
    // calls add the spin or leave the heading to the game.
    if (!switches_.wall_test_turn_once || hold_ == hold_start - 1) {
        car.set_heading(shove_.heading);
    } else if (shove_.spin != 0.0) {
        car.set_heading(wrap_degrees(car.heading() + shove_.spin));
    }
    car.set_travel_speed(shove_.speed);
}

WallGuard& process_wall_guard() {
    static WallGuard guard{process_port_switches(), process_pedals().table(), port_frame_counter};
    return guard;
}

void wall_pushout(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t car) {
    process_wall_guard().wall_pushout(rdram, *ctx, car);
}

void wall_test_harness(std::uint8_t* rdram, std::uint32_t car) { process_wall_guard().wall_test_harness(rdram, car); }

void wall_test_hold(std::uint8_t* rdram, std::uint32_t car) { process_wall_guard().wall_test_hold(rdram, car); }

}  // namespace vantor
