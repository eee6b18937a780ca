/*
 * Runs a PipeWire thread loop from construction. Watch connects to the server, listens to the
 * registry and opens an input stream that offers only the layout and size given. It then waits on
 * a condition variable until the registry callback has seen the camera node and the stream
 * callback knows the stream's own node id, and creates the link between the two itself. The
 * callbacks run on the loop thread, and camera_, ownNode_ and pictures_, which they share with the
 * test thread, are guarded by mutex_ and announced through changed_. Camera and WaitForPictures
 * read that state, and pictures only arrive once Watch has succeeded.
 */
#pragma once

// A program that watches the camera through PipeWire, as a browser does: it
// finds the node "ZoRazAro", offers one raw video format, links itself to the
// node (there is no session manager to do it) and keeps every picture that
// arrives with its time stamp. Runs its own PipeWire thread.

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/param.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/zovirdev-bridge/PixelConvert.h"
#include "tools/zovirdev-bridge/VideoParams.h"

namespace zo::test {

// One dequeued buffer: a copy of the valid chunk of its first data plane, with pts -1 and seq 0
// when the buffer carries no header meta, and the steady-clock time it was taken on the loop
// thread.
struct ReceivedPicture {
    std::vector<uint8_t> bytes;
    int32_t stride = 0;
    int64_t pts = -1;
    uint64_t seq = 0;
    std::chrono::steady_clock::time_point arrived;
};

// The camera's registry id; the media class and description are empty when the node did not
// announce them.
struct CameraNode {
    uint32_t id = 0;
    std::string mediaClass;
    std::string description;
};

class PipeWireConsumer {
public:
    PipeWireConsumer(bridge::PixelLayout layout, bridge::FrameSize size)
        : layout_(layout), size_(size) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("camera-consumer", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        pw_thread_loop_start(loop_);
    }
    // Link, stream, registry and core are released with the loop locked, so no callback runs
    // between them; the loop is stopped before the context and the loop themselves are destroyed.
    ~PipeWireConsumer() {
        pw_thread_loop_lock(loop_);
        if (link_ != nullptr) {
            pw_proxy_destroy(link_);
        }
        if (stream_ != nullptr) {
            pw_stream_destroy(stream_);
        }
        if (registry_ != nullptr) {
            spa_hook_remove(&registryListener_);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        }
        if (core_ != nullptr) {
            pw_core_disconnect(core_);
        }
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }
    PipeWireConsumer(const PipeWireConsumer&) = delete;
    PipeWireConsumer& operator=(const PipeWireConsumer&) = delete;

    // Connects to the server of PIPEWIRE_RUNTIME_DIR, waits up to `timeout`
    // for the camera node and links to it. False, with the reason in
    // `error`, when any step fails.
    bool Watch(std::chrono::milliseconds timeout, std::string* error) {
        // The deadline is taken first, so connecting counts against the timeout too.
        const auto limit = std::chrono::steady_clock::now() + timeout;
        // The loop thread is already running, so the PipeWire calls from this thread are made with
        // its lock held.
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        if (core_ == nullptr) {
            pw_thread_loop_unlock(loop_);
            *error = "cannot connect to the PipeWire server";
            return false;
        }
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        // Built once and shared by every consumer; `this`, passed as the listener data, tells the
        // static callbacks which consumer they serve.
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = &PipeWireConsumer::OnGlobal;
            return e;
        }();
        pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);

        stream_ = pw_stream_new(core_, "camera-consumer",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Camera", nullptr));
        static const pw_stream_events streamEvents = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PipeWireConsumer::OnStateChanged;
            e.param_changed = &PipeWireConsumer::OnParamChanged;
            e.process = &PipeWireConsumer::OnProcess;
            return e;
        }();
        pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);
        uint8_t buffer[512];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod* format =
            bridge::BuildVideoFormat(&builder, SPA_PARAM_EnumFormat, layout_, std::span(&size_, 1));
        // PW_ID_ANY with no session manager leaves the stream unlinked, so the link is made by
        // hand below; MAP_BUFFERS lets OnProcess read plane.data directly.
        pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS,
                          &format, 1);
        pw_thread_loop_unlock(loop_);

        std::unique_lock lock(mutex_);
        // Both ids are needed, and the error says whether the camera or the stream's own node was
        // the one missing.
        if (!changed_.wait_until(lock, limit, [&] { return camera_ && ownNode_ != 0; })) {
            *error = camera_ ? "the consumer's own node did not appear"
                             : "no node \"ZoRazAro\" appeared";
            return false;
        }
        const uint32_t cameraId = camera_->id;
        const uint32_t ownId = ownNode_;
        // mutex_ is released before the loop lock is taken: loop callbacks run with the loop lock
        // held and then take mutex_, so holding the two in the other order could deadlock.
        lock.unlock();

        pw_thread_loop_lock(loop_);
        pw_properties* properties = pw_properties_new(nullptr, nullptr);
        // The camera node is the link's output and the consumer's own node its input.
        pw_properties_setf(properties, PW_KEY_LINK_OUTPUT_NODE, "%u", cameraId);
        pw_properties_setf(properties, PW_KEY_LINK_INPUT_NODE, "%u", ownId);
        link_ = static_cast<pw_proxy*>(pw_core_create_object(
            core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &properties->dict, 0));
        pw_properties_free(properties);
        pw_thread_loop_unlock(loop_);
        if (link_ == nullptr) {
            *error = "cannot link to the camera";
            return false;
        }
        return true;
    }

    std::optional<CameraNode> Camera() {
        std::lock_guard lock(mutex_);
        return camera_;
    }

    // Waits until the pictures that came in since the consumer started are
    // `enough` (up to `timeout`) and returns them all.
    std::vector<ReceivedPicture> WaitForPictures(
        const std::function<bool(const std::vector<ReceivedPicture>&)>& enough,
        std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // enough is checked under mutex_ at every wake; at the timeout the pictures so far come
        // back anyway, so the caller must check them itself.
        changed_.wait_for(lock, timeout, [&] { return enough(pictures_); });
        return pictures_;
    }
    // For example, count 5 returns as soon as five pictures have arrived, or at the timeout with
    // fewer.
    std::vector<ReceivedPicture> WaitForPictures(size_t count, std::chrono::milliseconds timeout) {
        return WaitForPictures(
            [count](const std::vector<ReceivedPicture>& pictures) {
                return pictures.size() >= count;
            },
            timeout);
    }

private:
    static void OnGlobal(void* data, uint32_t id, uint32_t /*permissions*/, const char* type,
                         uint32_t /*version*/, const spa_dict* props) {
        auto* self = static_cast<PipeWireConsumer*>(data);
        if (props == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) {
            return;
        }
        const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
        // Only a node named ZoRazAro counts; if several appear, the last one announced replaces
        // the earlier ones.
        if (name == nullptr || std::strcmp(name, "ZoRazAro") != 0) {
            return;
        }
        const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
        const char* description = spa_dict_lookup(props, PW_KEY_NODE_DESCRIPTION);
        std::lock_guard lock(self->mutex_);
        self->camera_ = CameraNode{id, mediaClass != nullptr ? mediaClass : "",
                                   description != nullptr ? description : ""};
        self->changed_.notify_all();
    }

    static void OnStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state,
                               const char* /*error*/) {
        auto* self = static_cast<PipeWireConsumer*>(data);
        // The stream's node id is read only from PAUSED on; until then ownNode_ stays 0, which
        // Watch takes as not known yet.
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
            std::lock_guard lock(self->mutex_);
            self->ownNode_ = pw_stream_get_node_id(self->stream_);
            self->changed_.notify_all();
        }
    }

    // Like any video program, the consumer asks for the header that carries
    // each picture's time stamp and sequence number.
    static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<PipeWireConsumer*>(data);
        if (id != SPA_PARAM_Format || param == nullptr) {
            return;
        }
        uint8_t buffer[256];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        spa_pod_frame frame;
        // A SPA_PARAM_Meta object asking for SPA_META_Header of exactly sizeof(spa_meta_header)
        // bytes, built in a 256-byte buffer.
        spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
        spa_pod_builder_prop(&builder, SPA_PARAM_META_type, 0);
        spa_pod_builder_id(&builder, SPA_META_Header);
        spa_pod_builder_prop(&builder, SPA_PARAM_META_size, 0);
        spa_pod_builder_int(&builder, sizeof(spa_meta_header));
        const auto* meta = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
        pw_stream_update_params(self->stream_, &meta, 1);
    }

    static void OnProcess(void* data) {
        auto* self = static_cast<PipeWireConsumer*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
        if (buffer == nullptr) {
            return;
        }
        spa_buffer* spa = buffer->buffer;
        const spa_data& plane = spa->datas[0];
        ReceivedPicture picture;
        // The chunk is copied only when it lies inside the mapped plane: offset 100 and size 50
        // need a maxsize of at least 150; otherwise the picture stays empty.
        if (plane.data != nullptr && plane.chunk->size > 0 &&
            plane.chunk->offset + plane.chunk->size <= plane.maxsize) {
            const auto* bytes = static_cast<const uint8_t*>(plane.data) + plane.chunk->offset;
            picture.bytes.assign(bytes, bytes + plane.chunk->size);
            picture.stride = plane.chunk->stride;
        }
        if (auto* header = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)))) {
            picture.pts = header->pts;
            picture.seq = header->seq;
        }
        picture.arrived = std::chrono::steady_clock::now();
        // The buffer goes back to the stream as soon as its bytes are copied, before mutex_ is
        // taken, so requeueing does not wait on the test thread.
        pw_stream_queue_buffer(self->stream_, buffer);
        // Buffers without usable bytes are dropped after being returned, even when they had a
        // header.
        if (picture.bytes.empty()) {
            return;
        }
        std::lock_guard lock(self->mutex_);
        self->pictures_.push_back(std::move(picture));
        self->changed_.notify_all();
    }

    bridge::PixelLayout layout_;
    bridge::FrameSize size_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_stream* stream_ = nullptr;
    pw_proxy* link_ = nullptr;
    // The listeners point into these hooks, so they live as long as the consumer; the registry's
    // hook is removed before its proxy is destroyed.
    spa_hook registryListener_{};
    spa_hook streamListener_{};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<CameraNode> camera_;
    uint32_t ownNode_ = 0;
    std::vector<ReceivedPicture> pictures_;
};

}  // namespace zo::test
