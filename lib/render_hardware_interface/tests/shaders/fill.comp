#version 450
// Writes index * multiplier into every entry of the buffer.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Values { uint values[]; };
layout(push_constant) uniform Constants { uint multiplier; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    values[i] = i * multiplier;
}
