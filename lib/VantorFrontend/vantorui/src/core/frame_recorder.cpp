/*
 * Passes render calls on to the target and notes them per document, so that a document's last
 * frame can be sent again. Between begin_document and end_document the calls go to one recording,
 * whose vertices, indices and matrices lie in flat arrays that the calls address by offset.
 * Replaying talks to the target directly and so changes no recording. The end_frame call drops the
 * recordings of documents not shown, then retries the texture releases that recordings held back.
 */
#include "frame_recorder.h"

#include <algorithm>

namespace vantorui::detail {

void FrameRecorder::Recording::clear() {
    calls.clear();
    vertices.clear();
    indices.clear();
    transforms.clear();
}

// The kind is tested first because the other kinds leave the texture at its default 0, which is a
// handle that geometry may use.
bool FrameRecorder::Recording::draws(vantordoc::TextureHandle texture) const {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const Call& call) { return call.kind == CallKind::Geometry && call.texture == texture; });
}

void FrameRecorder::begin_document(const void* document) {
    // The pointer survives insertions into the map but not the erasure of its entry, so
    // end_document has to come before an end_frame that drops this document.
    recording_ = &recordings_[document];
    // Keeps its capacity: after the first frames recording allocates nothing.
    recording_->clear();
}

std::size_t FrameRecorder::replay(const void* document) {
    const auto found = recordings_.find(document);
    if (found == recordings_.end()) {
        return 0;
    }
    const Recording& recording = found->second;
    std::size_t draws = 0;
    for (const Call& call : recording.calls) {
        switch (call.kind) {
            case CallKind::Geometry:
                // The values {4, 3, 6, 3} select vertices 4 to 6 and indices 6 to 8. The indices
                // were stored as given, relative to the call's own first vertex.
                target_.render_geometry(
                    std::span(recording.vertices)
                        .subspan(static_cast<std::size_t>(call.values[0]), static_cast<std::size_t>(call.values[1])),
                    std::span(recording.indices)
                        .subspan(static_cast<std::size_t>(call.values[2]), static_cast<std::size_t>(call.values[3])),
                    call.texture, call.translation);
                ++draws;
                break;
            case CallKind::EnableScissor:
                target_.enable_scissor_region(call.flag);
                break;
            case CallKind::SetScissor:
                target_.set_scissor_region(call.values[0], call.values[1], call.values[2], call.values[3]);
                break;
            case CallKind::SetTransform:
                target_.set_transform(call.flag ? &recording.transforms[static_cast<std::size_t>(call.values[0])]
                                                : nullptr);
                break;
        }
    }
    return draws;
}

void FrameRecorder::end_frame(std::span<const void* const> shown_documents) {
    for (auto it = recordings_.begin(); it != recordings_.end();) {
        const bool shown =
            std::find(shown_documents.begin(), shown_documents.end(), it->first) != shown_documents.end();
        it = shown ? std::next(it) : recordings_.erase(it);
    }
    // This runs after the erasures, because a dropped recording may have been the last one to draw
    // a texture.
    std::erase_if(deferred_releases_, [&](vantordoc::TextureHandle texture) {
        if (is_drawn_by_a_recording(texture)) {
            return false;
        }
        target_.release_texture(texture);
        return true;
    });
}

void FrameRecorder::render_geometry(std::span<const vantordoc::Vertex> vertices, std::span<const int> indices,
                                    vantordoc::TextureHandle texture, vantordoc::Vector2f translation) {
    target_.render_geometry(vertices, indices, texture, translation);
    if (recording_ == nullptr) {
        return;
    }
    Call call;
    // The offsets are the array sizes before the insertions below: with 4 vertices stored and 3
    // arriving, the call notes first 4 and count 3.
    call.values[0] = static_cast<std::int32_t>(recording_->vertices.size());
    call.values[1] = static_cast<std::int32_t>(vertices.size());
    call.values[2] = static_cast<std::int32_t>(recording_->indices.size());
    call.values[3] = static_cast<std::int32_t>(indices.size());
    call.texture = texture;
    call.translation = translation;
    recording_->calls.push_back(call);
    recording_->vertices.insert(recording_->vertices.end(), vertices.begin(), vertices.end());
    recording_->indices.insert(recording_->indices.end(), indices.begin(), indices.end());
}

void FrameRecorder::enable_scissor_region(bool enable) {
    target_.enable_scissor_region(enable);
    if (recording_ != nullptr) {
        Call call;
        call.kind = CallKind::EnableScissor;
        call.flag = enable;
        recording_->calls.push_back(call);
    }
}

void FrameRecorder::set_scissor_region(int x, int y, int width, int height) {
    target_.set_scissor_region(x, y, width, height);
    if (recording_ != nullptr) {
        Call call;
        call.kind = CallKind::SetScissor;
        call.values[0] = x;
        call.values[1] = y;
        call.values[2] = width;
        call.values[3] = height;
        recording_->calls.push_back(call);
    }
}

void FrameRecorder::set_transform(const vantordoc::Matrix4* transform) {
    target_.set_transform(transform);
    if (recording_ == nullptr) {
        return;
    }
    Call call;
    call.kind = CallKind::SetTransform;
    // The matrix is copied, so a replay does not depend on the caller's pointer. For null the flag
    // stays false and replay passes null again.
    if (transform != nullptr) {
        call.flag = true;
        call.values[0] = static_cast<std::int32_t>(recording_->transforms.size());
        recording_->transforms.push_back(*transform);
    }
    recording_->calls.push_back(call);
}

void FrameRecorder::release_texture(vantordoc::TextureHandle texture) {
    // The check covers the recordings of all documents, as several may draw the same texture.
    if (is_drawn_by_a_recording(texture)) {
        deferred_releases_.push_back(texture);
    } else {
        target_.release_texture(texture);
    }
}

bool FrameRecorder::is_drawn_by_a_recording(vantordoc::TextureHandle texture) const {
    return std::any_of(recordings_.begin(), recordings_.end(),
                       [&](const auto& entry) { return entry.second.draws(texture); });
}

}  // namespace vantorui::detail
