/*
 * Frames a view's graphics task on the main display list and supplies the matrix and angle steps
 * used while filling it. A task is opened, the caller appends its commands, and submission closes
 * the list and hands it over. Both ends share the display list pointer in RDRAM, so the tasks lie
 * one after another in the same buffer. The matrix helpers pass RDRAM addresses to game routines,
 * which leave their results there.
 */
#include "view_tasks.h"

#include "commands.h"
#include "game/addresses.h"

namespace game::view_tasks {

void write_segment(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t id, std::uint32_t base) {
    command::main_list(rdram).write(command::set_segment(id), call(rdram, ctx, address::os_virtual_to_physical, base));
}

GraphicsTaskRecord begin_task(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const std::uint16_t index = task_rotation_u16_800F5D58.get(rdram);
    // The mask wraps the index only while the record count is a power of two: with 8 records, 7
    // goes back to 0.
    task_rotation_u16_800F5D58.set(rdram, static_cast<std::uint16_t>((index + 1) & (rotating_task_count - 1)));
    const GraphicsTaskRecord task{rdram, rotating_task_records_800F5830 + GraphicsTaskRecord::size * index};
    // Taken before the setup commands are written, so that the submitted range includes them.
    task.set_list_start(display_list_pointer_u32_8010FFC8.get(rdram));
    call(rdram, ctx, address::emit_3d_setup_lists);
    for (std::uint32_t i = 0; i < segment_count; ++i) {
        const SegmentEntry entry{rdram, segment_table_8010FFD0 + SegmentEntry::size * i};
        // The first entry with an owner of zero or less ends the table early.
        if (entry.owner() <= 0) {
            break;
        }
        write_segment(rdram, ctx, static_cast<std::uint32_t>(entry.owner()), entry.base());
    }
    call(rdram, ctx, address::emit_view_setup);
    return task;
}

void submit_task(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GraphicsTaskRecord& task,
                 std::uint32_t microcode) {
    command::write_task_end(command::main_list(rdram));
    // Rounding up to 16 bytes gives the next task an aligned start. With a start of 0x1000 and a
    // pointer of 0x1038, the end is 0x1040 and the size 0x40, padding included.
    const std::uint32_t end = (display_list_pointer_u32_8010FFC8.get(rdram) + 15) & ~15u;
    display_list_pointer_u32_8010FFC8.set(rdram, end);
    const std::uint32_t start = task.list_start();
    const std::uint32_t size = (end - start) & ~7u;
    task.set_list_size(size);
    call(rdram, ctx, address::submit_graphics_task, task.address(), start, size, microcode, 0);
}

void translation(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, const Vector3f& by) {
    call(rdram, ctx, address::make_translate_matrix, matrix, bits(by.x), bits(by.y), bits(by.z));
}

void rotation(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, float degrees,
              const Vector3f& axis) {
    call(rdram, ctx, address::make_rotate_matrix, matrix, bits(degrees), bits(axis.x), bits(axis.y), bits(axis.z));
}

void roll_pitch_yaw(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, const Vector3f& angles) {
    call(rdram, ctx, address::make_rpy_rotate_matrix, matrix, bits(angles.x), bits(angles.y), bits(angles.z));
}

void concat(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t first, std::uint32_t second,
            std::uint32_t product) {
    call(rdram, ctx, address::concat_matrices_fixed, first, second, product);
}

// The result address needs room for three consecutive floats, which are read back from RDRAM after
// the call.
Vector3f transform(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, const Vector3f& point,
                   std::uint32_t result) {
    call(rdram, ctx, address::transform_point_fixed, matrix, bits(point.x), bits(point.y), bits(point.z), result,
         result + 4, result + 8);
    return {vantor::read_f32(rdram, result), vantor::read_f32(rdram, result + 4), vantor::read_f32(rdram, result + 8)};
}

// Concatenates the z, x and y rotations in that order. Scratch must not overlap the matrix, which
// holds the running product, and is left with the y rotation.
void rotation_zxy(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t matrix, std::uint32_t scratch,
                  const Vector3f& degrees, float z_axis) {
    rotation(rdram, ctx, matrix, degrees.z, {0.0f, 0.0f, z_axis});
    rotation(rdram, ctx, scratch, degrees.x, {1.0f, 0.0f, 0.0f});
    concat(rdram, ctx, matrix, scratch, matrix);
    rotation(rdram, ctx, scratch, degrees.y, {0.0f, 1.0f, 0.0f});
    concat(rdram, ctx, matrix, scratch, matrix);
}

float direction(std::uint8_t* rdram, vantor::RegisterContext* ctx, double a, double b) {
    return call_f32(rdram, ctx, address::atan2_degrees, a, b);
}

// Corrects by one step at most each way: with both values at 360, -90 becomes 270 and 370 becomes
// 10, but 800 only comes down to 440. An angle equal to the limit is kept.
float wrap_angle(float angle, double turn, double limit) {
    if (angle < 0.0f) {
        angle = static_cast<float>(angle + turn);
    }
    if (angle > limit) {
        angle = static_cast<float>(angle - limit);
    }
    return angle;
}

}  // namespace game::view_tasks
