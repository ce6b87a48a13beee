/*
 * Renders draw lists through OpenGL in three stages, with framebuffer names kept between calls.
 * BeginFrame sizes and blacks out scene_, Draw renders a camera's list into scene_ or into the
 * list's own texture, and EndFrame blits scene_ to present_, runs the overlay there and blits the
 * result to framebuffer 0. ReadScreen and Capture read present_, so they fail until one EndFrame
 * has completed. The shader library supplies programs and the resource cache supplies device
 * meshes and textures, while GL state is set explicitly at the start of a stage, because the
 * stages share one context.
 */
#include "gl/GlBackend.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "GlApi.h"
#include "GlResources.h"
#include "Shaders.h"
#include "engine/Log.h"
#include "engine/Mathf.h"
#include "render/DrawList.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Texture2D.h"

namespace Gl {

namespace {

using detail::Program;
using Property = Engine::MaterialPropertyBlock::Property;
using Kind = Engine::MaterialPropertyBlock::Kind;

// Looks up an id in one property source; a null block counts as empty. The search ends at the
// first entry with that id, so an entry of another kind gives null and the caller goes on to its
// next source.
const Property* FindProperty(const Engine::MaterialPropertyBlock* block, int id, Kind kind) {
    if (block == nullptr) {
        return nullptr;
    }
    for (const Property& p : block->properties()) {
        if (p.id == id) {
            return p.kind == kind ? &p : nullptr;
        }
    }
    return nullptr;
}

void* Offset(std::size_t bytes) {
    return reinterpret_cast<void*>(bytes);  // NOLINT: GL takes buffer offsets as pointers
}

// Queues above the alpha-test range are blended; those up to and including its end are drawn
// opaque.
bool Transparent(int renderQueue) {
    return renderQueue > Engine::RenderQueue::kAlphaTestEnd;
}

const char* ErrorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM:
            return "invalid enum";
        case GL_INVALID_VALUE:
            return "invalid value";
        case GL_INVALID_OPERATION:
            return "invalid operation";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "invalid framebuffer operation";
        case GL_OUT_OF_MEMORY:
            return "out of memory";
        default:
            return "unknown error";
    }
}

// What the uniforms and textures of a draw come from.
struct Shading {
    const Program* program = nullptr;
    const Engine::Material* material = nullptr;
    // The versions are compared along with the pointers, so a material or block whose version
    // moved on between two items has its values sent again.
    std::uint64_t materialVersion = 0;
    const Engine::MaterialPropertyBlock* properties = nullptr;
    std::uint64_t propertiesVersion = 0;

    // Memberwise comparison. A default Shading has a null program, so the first item drawn from a
    // list never matches it and gets its full set-up.
    bool operator==(const Shading&) const = default;
};

}  // namespace

// Defined here rather than in the header, where ShaderLibrary and ResourceCache are only declared
// and the unique_ptr members could not be destroyed.
GlBackend::GlBackend() = default;

// Frees the GL names held directly; the cache and the shader library go afterwards, as members.
// instances_ is still 0 when Init stopped at the shaders.
GlBackend::~GlBackend() {
    Delete(present_);
    Delete(scene_);
    Delete(capture_);
    if (instances_ != 0) {
        glDeleteBuffers(1, &instances_);
    }
}

std::shared_ptr<GlBackend> GlBackend::Create() {
    const auto* version = glGetString(GL_VERSION);
    if (version == nullptr) {
        Engine::Log::Error("GL: no current context");
        return nullptr;
    }
    // The two version queries exist only from GL 3.0 on. An older context leaves these zeros in
    // place and is refused by the check below.
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // 3.2 fails on the minor number, while 4.0 passes because the minor number counts only when
    // the major is 3.
    if (major < 3 || (major == 3 && minor < 3)) {
        Engine::Log::Error(std::string("GL: version 3.3 needed, the context offers ") +
                           reinterpret_cast<const char*>(version));
        return nullptr;
    }
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<GlBackend> backend(new GlBackend());
    if (!backend->Init()) {
        return nullptr;
    }
    return backend;
}

// Builds the shaders first, so a failure returns before the cache or the instance buffer exists.
// Create then drops the half-built object, and the destructor copes with the members that are
// still empty.
bool GlBackend::Init() {
    shaders_ = std::make_unique<detail::ShaderLibrary>();
    if (!shaders_->Build()) {
        return false;
    }
    cache_ = std::make_unique<detail::ResourceCache>();
    glGenBuffers(1, &instances_);
    CheckErrors("set-up");
    return true;
}

// Makes `target` exactly this size, or leaves it untouched when it already is. A rebuild discards
// the old pixels and ends with framebuffer 0 bound, so callers bind the target they want after
// this call, not before. Renderbuffers are enough because the frames are only drawn to, blitted
// and read, not sampled.
void GlBackend::Resize(Framebuffer& target, int width, int height, bool withDepth) {
    if (target.fbo != 0 && target.width == width && target.height == height) {
        return;
    }
    Delete(target);
    target.width = width;
    target.height = height;
    glGenRenderbuffers(1, &target.color);
    glBindRenderbuffer(GL_RENDERBUFFER, target.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    if (withDepth) {
        glGenRenderbuffers(1, &target.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &target.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color);
    if (withDepth) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  target.depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Engine::Log::Error("GL: a " + std::to_string(width) + "x" + std::to_string(height) +
                           " frame cannot be made");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Names that are 0 were never made and are skipped. Resetting the struct makes a second call
// harmless and lets Resize start from empty fields.
void GlBackend::Delete(Framebuffer& target) {
    if (target.fbo != 0) {
        glDeleteFramebuffers(1, &target.fbo);
    }
    if (target.color != 0) {
        glDeleteRenderbuffers(1, &target.color);
    }
    if (target.depth != 0) {
        glDeleteRenderbuffers(1, &target.depth);
    }
    target = {};
}

// A size below 1 in either direction keeps the previous one. A valid size only takes effect when
// present_ is next resized, in EnsureFrame or EndFrame.
void GlBackend::SetScreenSize(int width, int height) {
    if (width < 1 || height < 1) {
        Engine::Log::Warning("GL: screen size " + std::to_string(width) + "x" +
                             std::to_string(height) + " ignored");
        return;
    }
    screen_ = {width, height};
    screenSet_ = true;
}

Engine::Vector2Int GlBackend::screenSize() const {
    return screenSet_ ? screen_ : render_;
}

// An empty function removes the overlay, since EndFrame tests it before the call.
void GlBackend::SetOverlay(std::function<void(int, int)> overlay) {
    overlay_ = std::move(overlay);
}

void GlBackend::EnsureFrame(int width, int height) {
    // GL cannot make a complete framebuffer with a zero side, so a 0x0 request becomes 1x1.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Must be stored before screenSize() is called below, which falls back to render_ while no
    // screen size has been set.
    render_ = {width, height};
    Resize(scene_, width, height, true);
    const Engine::Vector2Int screen = screenSize();
    Resize(present_, screen.x, screen.y, false);
}

unsigned GlBackend::FrameTarget() const {
    return scene_.fbo;
}

// Starts the counts afresh and clears the whole of scene_. Anything counted by cameras drawn since
// the last EndFrame is dropped here.
void GlBackend::BeginFrame(int width, int height) {
    current_ = {};
    // The cache counts uploads over its whole life. Storing the negated total now and adding the
    // new total in EndFrame leaves the difference: 40 before and 43 after gives -40 + 43 = 3.
    current_.meshUploads = -cache_->meshUploads();
    current_.textureUploads = -cache_->textureUploads();
    EnsureFrame(width, height);
    // Bound only after EnsureFrame, which may have rebuilt the target and left framebuffer 0
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, render_.x, render_.y);
    // glClear obeys the colour mask, the depth mask and the scissor box, so all three are opened
    // up first; a leftover depth mask of false would keep the old depths.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // Parts no camera clears show black, as in a headless capture.
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Wipes the whole of scene_, colour and depth, whatever part a camera last drew to. Alpha is
// forced to 1 and color.a is ignored. Does nothing until scene_ exists.
void GlBackend::Clear(const Engine::Color& color) {
    if (scene_.fbo == 0) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, scene_.width, scene_.height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(color.r, color.g, color.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Sends the camera and light uniforms once per program and list. Uniforms belong to a program and
// go to the one in use, so `program` must already be bound; Draw empties cameraSet_ for each list
// because the next camera has other values.
void GlBackend::UseCamera(const Program& program, const Engine::DrawList& list) {
    if (std::find(cameraSet_.begin(), cameraSet_.end(), &program) != cameraSet_.end()) {
        return;
    }
    cameraSet_.push_back(&program);
    glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, list.viewProjection.Data());
    glUniform3f(program.cameraPosition, list.cameraPosition.x, list.cameraPosition.y,
                list.cameraPosition.z);
    glUniform3f(program.ambient, list.ambientLight.r, list.ambientLight.g, list.ambientLight.b);

    // Directional lights first: they light everything, the others only what is near.
    std::vector<const Engine::LightData*> lights;
    for (const auto& light : list.lights) {
        if (light.type == Engine::LightType::Directional) {
            lights.push_back(&light);
        }
    }
    for (const auto& light : list.lights) {
        if (light.type != Engine::LightType::Directional) {
            lights.push_back(&light);
        }
    }
    // Lights past kMaxLights are dropped from the end. Both passes keep the list's order, so point
    // A, directional B, spot C becomes B, A, C, and C is the first to go.
    const int count = std::min(static_cast<int>(lights.size()), detail::kMaxLights);
    float position[4 * detail::kMaxLights] = {};
    float direction[4 * detail::kMaxLights] = {};
    float color[4 * detail::kMaxLights] = {};
    for (int i = 0; i < count; ++i) {
        const Engine::LightData& l = *lights[static_cast<std::size_t>(i)];
        // A zero vector cannot be normalized, so a light without a direction shines straight down.
        const Engine::Vector3 d =
            l.direction.SqrMagnitude() > 0.f ? l.direction.Normalized() : Engine::Vector3::down();
        float* p = position + 4 * i;
        float* dir = direction + 4 * i;
        float* c = color + 4 * i;
        p[0] = l.position.x;
        p[1] = l.position.y;
        p[2] = l.position.z;
        // The fourth component tells the shader the kind of light: 0 directional, 1 point, 2
        // anything else.
        p[3] = l.type == Engine::LightType::Directional ? 0.f
               : l.type == Engine::LightType::Point     ? 1.f
                                                        : 2.f;
        dir[0] = d.x;
        dir[1] = d.y;
        dir[2] = d.z;
        // Half the cone angle as a cosine, which can be compared directly with a dot product: a
        // spotAngle of 60 gives cos(30°), about 0.866.
        dir[3] = std::cos(0.5f * l.spotAngle * Engine::Mathf::Deg2Rad);
        c[0] = l.color.r * l.intensity;
        c[1] = l.color.g * l.intensity;
        c[2] = l.color.b * l.intensity;
        c[3] = l.range;
    }
    glUniform1i(program.lightCount, count);
    if (count > 0) {
        glUniform4fv(program.lightPosition, count, position);
        glUniform4fv(program.lightDirection, count, direction);
        glUniform4fv(program.lightColor, count, color);
    }
}

// Renders one camera: picks the target, clips to the camera's rectangle, clears as asked, uploads
// the matrices and then draws the items in list order. Items are not sorted here, so blending
// depends on the order the list arrives in. The target stays bound on return, but the other state
// is reset at the end.
void GlBackend::Draw(const Engine::DrawList& list) {
    if (!shaders_) {
        return;
    }
    int width = 0;
    int height = 0;
    if (list.targetTexture != nullptr) {
        const detail::GpuTexture& target = cache_->RenderTarget(*list.targetTexture);
        // Framebuffer 0 is the window, so going on with a target that has none would draw the
        // camera there.
        if (target.fbo == 0) {
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        width = target.width;
        height = target.height;
    } else {
        // A camera rendered by hand before the first frame.
        if (scene_.fbo == 0 || render_.x != list.targetWidth || render_.y != list.targetHeight) {
            EnsureFrame(list.targetWidth, list.targetHeight);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, FrameTarget());
        width = render_.x;
        height = render_.y;
    }
    // Rounds the edges rather than the width and height, so two cameras that share an edge meet
    // without a gap or overlap. Clamping trims what lies outside: on an 800 wide target, edges -10
    // and 400 become 0 and 400. An empty result returns before anything is cleared or counted.
    const int x0 = std::clamp(Engine::Mathf::RoundToInt(list.pixelRect.xMin()), 0, width);
    const int x1 = std::clamp(Engine::Mathf::RoundToInt(list.pixelRect.xMax()), 0, width);
    const int y0 = std::clamp(Engine::Mathf::RoundToInt(list.pixelRect.yMin()), 0, height);
    const int y1 = std::clamp(Engine::Mathf::RoundToInt(list.pixelRect.yMax()), 0, height);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    ++current_.cameras;
    glViewport(x0, y0, x1 - x0, y1 - y0);
    // The viewport does not limit glClear; the scissor box does, and it keeps one camera's clear
    // out of another's part of the target.
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    switch (list.clearFlags) {
        case Engine::CameraClearFlags::Skybox:
        case Engine::CameraClearFlags::SolidColor: {
            const Engine::Color& c = list.backgroundColor;
            // The screen has no transparency; a texture keeps the alpha it was cleared to.
            glClearColor(c.r, c.g, c.b, list.targetTexture != nullptr ? c.a : 1.f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case Engine::CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case Engine::CameraClearFlags::Nothing:
            break;
    }
    // A camera without items still clears its rectangle. The scissor test is switched off here
    // too, as it would otherwise stay on for later work.
    if (list.items.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }

    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    // Uploads all matrices of the list at once; items then point into this buffer. Giving the
    // buffer new storage lets the driver finish earlier draws from the old one without waiting.
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(list.matrices.size() * sizeof(Engine::Matrix4x4)),
                 list.matrices.data(), GL_STREAM_DRAW);
    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a later item on the same surface draws over an earlier one.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Triangles that run clockwise on screen are the front faces; with GL's default the visible
    // sides would be culled.
    glFrontFace(GL_CW);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cameraSet_.clear();

    std::vector<GLsizei> counts;
    std::vector<const void*> offsets;
    Shading lastShading;
    for (const Engine::DrawItem& item : list.items) {
        // Skips items that would read past the list's arrays: with 10 matrices, firstInstance 8
        // and instanceCount 3 reach 11 and the item is left out.
        if (item.mesh == nullptr || item.material == nullptr || item.instanceCount == 0 ||
            item.firstInstance + item.instanceCount > list.matrices.size() ||
            item.firstRange + item.rangeCount > list.ranges.size()) {
            continue;
        }
        const detail::GpuMesh& mesh = cache_->Mesh(*item.mesh, instances_);
        counts.clear();
        offsets.clear();
        for (std::uint32_t r = 0; r < item.rangeCount; ++r) {
            // Each range is checked against the mesh's index count by itself, so a bad one is
            // dropped and the rest still draw. With 36 indices, first 30 and count 12 end at 42
            // and are skipped. The sum is made in size_t so that it cannot wrap in 32 bits.
            const Engine::IndexRange& range = list.ranges[item.firstRange + r];
            if (range.count == 0 ||
                static_cast<std::size_t>(range.first) + range.count > mesh.indexCount) {
                continue;
            }
            counts.push_back(static_cast<GLsizei>(range.count));
            // GL wants a byte offset into the index buffer: first 36 becomes 144 with 4-byte
            // indices.
            offsets.push_back(Offset(range.first * sizeof(std::uint32_t)));
        }
        if (counts.empty()) {
            continue;
        }

        const Program& program = shaders_->Get(item.material->shaderName());
        // Neighbours with the same values (the pieces of a cut batch) set them once: a software
        // driver pays for every change of state.
        const Shading shading{&program, item.material, item.material->version(), item.properties,
                              item.properties != nullptr ? item.properties->version() : 0};
        // A match includes the program, so the bound program, its camera values and its slots all
        // still hold. The list's globals need no comparison, because lastShading lives only as
        // long as this call.
        const bool sameShading = shading == lastShading;
        lastShading = shading;
        if (!sameShading) {
            glUseProgram(program.id);
            UseCamera(program, list);
        }
        static const std::vector<detail::PropertySlot> kAlreadySet;
        // With unchanged shading the loop runs over an empty list. Otherwise each slot takes its
        // value from the first source that has it: the item's own block, then the material, then
        // the globals.
        for (const detail::PropertySlot& slot : sameShading ? kAlreadySet : program.slots) {
            const Engine::MaterialPropertyBlock* sources[] = {
                item.properties, &item.material->properties(), list.globals};
            if (slot.kind == Kind::Texture) {
                // White stays bound when no source has a texture. An entry that holds a null
                // texture does not end the search.
                GLuint name = cache_->white();
                for (const auto* source : sources) {
                    const Property* p = FindProperty(source, slot.id, slot.kind);
                    if (const Engine::Texture2D* texture = p ? p->texture.get() : nullptr) {
                        name = cache_->Texture(*texture);
                        break;
                    }
                }
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(slot.unit));
                glBindTexture(GL_TEXTURE_2D, name);
                continue;
            }
            Engine::Vector4 value = slot.fallback;
            for (const auto* source : sources) {
                if (const Property* p = FindProperty(source, slot.id, slot.kind)) {
                    value = p->value;
                    break;
                }
            }
            if (slot.kind == Kind::Float) {
                glUniform1f(slot.location, value.x);
            } else {
                glUniform4f(slot.location, value.x, value.y, value.z, value.w);
            }
        }
        // Leaves unit 0 selected, so that code which binds a texture without choosing a unit does
        // not disturb a higher slot.
        glActiveTexture(GL_TEXTURE0);

        if (Transparent(item.renderQueue)) {
            glEnable(GL_BLEND);
            // Blended surfaces are still tested against depth but do not write it, so they cannot
            // hide other blended surfaces drawn after them.
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }

        glBindVertexArray(mesh.vao);
        // glVertexAttribPointer takes whichever buffer is bound to GL_ARRAY_BUFFER at that moment,
        // and binding a vertex array does not change that binding.
        glBindBuffer(GL_ARRAY_BUFFER, instances_);
        // A matrix attribute fills four consecutive locations, one per column. GL 3.3 has no base
        // instance for draws, so the pointers themselves are moved to the item's first matrix:
        // with 64-byte matrices, firstInstance 3 and column 2 give 3 * 64 + 2 * 16 = 224.
        for (GLuint column = 0; column < 4; ++column) {
            glVertexAttribPointer(detail::kModel + column, 4, GL_FLOAT, GL_FALSE,
                                  sizeof(Engine::Matrix4x4),
                                  Offset(item.firstInstance * sizeof(Engine::Matrix4x4) +
                                         column * 4 * sizeof(float)));
        }
        // Absent attributes read these constants.
        if (!mesh.normals) {
            // These constants belong to the context, not to the vertex array, so they are set for
            // each item that lacks the attribute. The normal points up, and white leaves a
            // multiplied colour unchanged.
            glVertexAttrib3f(detail::kNormal, 0.f, 1.f, 0.f);
        }
        if (!mesh.uv) {
            glVertexAttrib2f(detail::kUV, 0.f, 0.f);
        }
        if (!mesh.uv2) {
            glVertexAttrib2f(detail::kUV2, 0.f, 0.f);
        }
        if (!mesh.colors) {
            glVertexAttrib4f(detail::kColor, 1.f, 1.f, 1.f, 1.f);
        }

        // GL has no multi-draw call for instances in 3.3, so each range costs its own call here:
        // three ranges count as 3 draw calls, but as 1 in the multi-draw branch below.
        if (item.instanceCount > 1) {
            for (std::size_t r = 0; r < counts.size(); ++r) {
                glDrawElementsInstanced(GL_TRIANGLES, counts[r], GL_UNSIGNED_INT, offsets[r],
                                        static_cast<GLsizei>(item.instanceCount));
                ++current_.drawCalls;
            }
        } else if (counts.size() == 1) {
            glDrawElements(GL_TRIANGLES, counts[0], GL_UNSIGNED_INT, offsets[0]);
            ++current_.drawCalls;
        } else {
            glMultiDrawElements(GL_TRIANGLES, counts.data(), GL_UNSIGNED_INT, offsets.data(),
                                static_cast<GLsizei>(counts.size()));
            ++current_.drawCalls;
        }
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // A blended last item leaves depth writes off, and a later depth clear would then have no
    // effect.
    glDepthMask(GL_TRUE);
}

// Composes and shows the frame. The order matters: the overlay comes after the stretch, so it is
// drawn at full screen resolution, and before the window copy, so the window and captures both
// contain it.
void GlBackend::EndFrame() {
    if (scene_.fbo == 0) {
        return;
    }
    const Engine::Vector2Int screen = screenSize();
    // SetScreenSize may have been called since BeginFrame, so the size is checked again.
    Resize(present_, screen.x, screen.y, false);
    // Blits are cut by the scissor box as well.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, present_.fbo);
    const bool stretched = scene_.width != present_.width || scene_.height != present_.height;
    // Filters only when the sizes differ, such as 1280x720 onto 1920x1080; at equal sizes
    // GL_NEAREST copies the pixels exactly. Only colour is copied, as present_ has no depth.
    glBlitFramebuffer(0, 0, scene_.width, scene_.height, 0, 0, present_.width, present_.height,
                      GL_COLOR_BUFFER_BIT, stretched ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, present_.fbo);
    glViewport(0, 0, present_.width, present_.height);
    if (overlay_) {
        overlay_(present_.width, present_.height);
    }
    // Both bindings are set again because the overlay is free to change them.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, present_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, present_.width, present_.height, 0, 0, present_.width, present_.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    composed_ = true;

    // Completes the subtraction begun in BeginFrame. The resident counts are plain totals and are
    // taken as they are.
    current_.meshUploads += cache_->meshUploads();
    current_.textureUploads += cache_->textureUploads();
    current_.meshes = cache_->meshCount();
    current_.textures = cache_->textureCount();
    last_ = current_;
    CheckErrors("frame");
}

// Leaves the output arguments untouched when it returns false. On success `rgba` is resized to
// width * height * 4 bytes, which is 8,294,400 for 1920x1080.
bool GlBackend::ReadScreen(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
    if (!composed_ || present_.fbo == 0) {
        return false;
    }
    width = present_.width;
    height = present_.height;
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, present_.fbo);
    // Asks for rows without padding, which is what the buffer size assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
}

// Reads present_ into a texture the caller has already sized. Formats other than RGBA8 and empty
// sizes are refused, because the read below writes four bytes per pixel.
bool GlBackend::Capture(Engine::Texture2D& into) {
    if (!composed_ || present_.fbo == 0 || into.format() != Engine::TextureFormat::RGBA8 ||
        into.width() <= 0 || into.height() <= 0) {
        return false;
    }
    GLuint source = present_.fbo;
    // glReadPixels cannot scale, so another size goes through a filtered blit into capture_ first.
    // capture_ is kept, and repeated captures of one size reuse it.
    if (into.width() != present_.width || into.height() != present_.height) {
        Resize(capture_, into.width(), into.height(), false);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, present_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, capture_.fbo);
        glBlitFramebuffer(0, 0, present_.width, present_.height, 0, 0, capture_.width,
                          capture_.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        source = capture_.fbo;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    auto bytes = into.GetRawTextureData();
    glReadPixels(0, 0, into.width(), into.height(), GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    CheckErrors("capture");
    return true;
}

// The cache is told by instance id alone, so the kind of object does not matter here. cache_ is
// null until Init has built the shaders.
void GlBackend::Released(const Engine::Object& object) {
    if (cache_) {
        cache_->Release(object.GetInstanceId());
    }
}

unsigned GlBackend::TextureName(const Engine::Texture2D& texture) {
    return cache_->Texture(texture);
}

// Empties GL's error queue, so an error is reported at the first check after it and not blamed on
// a later stage. Each code is logged once in the backend's life; otherwise a fault that recurs in
// each frame would flood the log.
void GlBackend::CheckErrors(const char* where) {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (std::find(reportedErrors_.begin(), reportedErrors_.end(), error) ==
            reportedErrors_.end()) {
            reportedErrors_.push_back(error);
            Engine::Log::Error(std::string("GL: ") + ErrorName(error) + " during " + where);
        }
    }
}

}  // namespace Gl
