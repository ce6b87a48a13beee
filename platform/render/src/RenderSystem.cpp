/*
 * Keeps track of a world's renderers, cameras, lights and static batches, and turns them into draw
 * lists, one for each camera drawn. Render first releases moved renderers from their batches, then
 * draws the cameras by depth and runs pending captures once the frame has ended. DrawCamera fills
 * a list through BuildDrawList, which culls, sorts and merges draws, and passes it to the backend
 * if there is one. Without a backend the lists, draw counts and screen clears are still recorded.
 * The registries hold plain pointers, so a registered object must be unregistered, directly or
 * through ObjectDestroyed, before its memory goes.
 */
#include "render/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Culling.h"
#include "engine/Mathf.h"
#include "engine/StaticBatching.h"
#include "engine/Transform.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "render/SpriteRenderer.h"
#include "render/Texture2D.h"

namespace Engine {

RenderSystem::RenderSystem(World& world) : world_(world) {
    // Captures nothing: each root's world finds its own system, so no world's death leaves the
    // installed batcher dangling.
    SetStaticBatcher([](SceneObject& root) { RenderSystem::Of(root.world()).CombineStatic(root); });
}

RenderSystem::~RenderSystem() = default;

// Adds the system on first use, so this can change the world; Find only looks and may return null.
RenderSystem& RenderSystem::Of(World& world) {
    if (RenderSystem* system = world.GetSystem<RenderSystem>()) {
        return *system;
    }
    return world.AddSystem<RenderSystem>(world);
}

RenderSystem* RenderSystem::Find(const World& world) {
    return world.GetSystem<RenderSystem>();
}

// ---- registries ----

void RenderSystem::Register(Renderer& renderer) {
    // The index stored in the renderer doubles as the registered flag, with a negative value
    // meaning absent. A second Register is therefore a no-op and needs no search.
    if (renderer.registryIndex_ >= 0) {
        return;
    }
    renderer.registryIndex_ = static_cast<int>(renderers_.size());
    renderers_.push_back(&renderer);
}

void RenderSystem::Unregister(Renderer& renderer) {
    const int index = renderer.registryIndex_;
    if (index < 0) {
        return;
    }
    // The last renderer fills the gap, so removal takes constant time but does not keep the order.
    // Removing A from A, B, C leaves C, B, and C's index becomes 0. The renderer's own index is
    // reset at the end because `last` may be that same renderer.
    Renderer* last = renderers_.back();
    renderers_[static_cast<std::size_t>(index)] = last;
    last->registryIndex_ = index;
    renderers_.pop_back();
    renderer.registryIndex_ = -1;
}

void RenderSystem::Register(Camera& camera) {
    // Keeps the list free of duplicates and in registration order, which mainCamera and the stable
    // sort in Render rely on.
    if (std::find(cameras_.begin(), cameras_.end(), &camera) == cameras_.end()) {
        cameras_.push_back(&camera);
    }
}

void RenderSystem::Unregister(Camera& camera) {
    std::erase(cameras_, &camera);
}

// A light entered twice would be copied twice into the draw lists, hence the search.
void RenderSystem::Register(Light& light) {
    if (std::find(lights_.begin(), lights_.end(), &light) == lights_.end()) {
        lights_.push_back(&light);
    }
}

void RenderSystem::Unregister(Light& light) {
    std::erase(lights_, &light);
}

// The first match in registration order wins, and a tagged camera that is not active and enabled
// is passed over. Callers must expect null.
Camera* RenderSystem::mainCamera() const {
    for (Camera* camera : cameras_) {
        if (camera->isActiveAndEnabled() && camera->sceneObject().CompareTag("MainCamera")) {
            return camera;
        }
    }
    return nullptr;
}

// ---- destruction ----

void RenderSystem::RemoveBatchIf(const std::function<bool(const StaticMeshBatch&)>& doomed) {
    // The batches are split in two before anything is destroyed. Should destroying a mesh lead
    // back into ObjectDestroyed, that call finds a batches_ without the doomed ones. `removed`
    // keeps them alive until this method returns.
    std::vector<std::unique_ptr<StaticMeshBatch>> removed;
    std::vector<std::unique_ptr<StaticMeshBatch>> kept;
    for (auto& batch : batches_) {
        (doomed(*batch) ? removed : kept).push_back(std::move(batch));
    }
    batches_ = std::move(kept);
    if (removed.empty()) {
        return;
    }
    for (const auto& batch : removed) {
        for (const auto& entry : batch->entries()) {
            if (Renderer* r = entry.renderer.get()) {
                // The renderers can outlive their batch, so its id must come off their lists. A
                // renderer may carry ids of other batches too, and those stay.
                auto& ids = r->staticBatchIds_;
                if (auto it = std::find(ids.begin(), ids.end(), batch->id()); it != ids.end()) {
                    ids.erase(it);
                }
            }
        }
        if (Mesh* mesh = batch->mesh()) {
            world_.Destroy(*mesh);
        }
    }
    Invalidate();
}

void RenderSystem::ObjectDestroyed(Object& object) {
    if (auto* renderer = dynamic_cast<Renderer*>(&object)) {
        Unregister(*renderer);
        if (!renderer->staticBatchIds_.empty()) {
            // Every batch the renderer belonged to loses one live entry. A batch goes only when
            // none is left, so the other renderers in it stay combined.
            for (std::uint32_t id : renderer->staticBatchIds_) {
                for (auto& batch : batches_) {
                    if (batch->id() == id) {
                        --batch->liveEntries_;
                    }
                }
            }
            // Has to wait until the loop is done, because RemoveBatchIf can erase from the same
            // staticBatchIds_ that the loop walks.
            RemoveBatchIf([](const StaticMeshBatch& b) { return b.liveEntryCount() <= 0; });
        }
        // The materials in ownCopies_ end with their renderer; references that no longer resolve
        // are skipped.
        for (auto& copy : renderer->ownCopies_) {
            if (Material* m = copy.get()) {
                world_.Destroy(*m);
            }
        }
        Invalidate();
    } else if (auto* camera = dynamic_cast<Camera*>(&object)) {
        Unregister(*camera);
        Invalidate();
    } else if (auto* light = dynamic_cast<Light*>(&object)) {
        Unregister(*light);
    } else if (auto* sceneObject = dynamic_cast<SceneObject*>(&object)) {
        if (!batches_.empty()) {
            // Comparing ids means the test does not need the batch's reference to resolve to a
            // live root.
            const InstanceId id = sceneObject->GetInstanceId();
            RemoveBatchIf([id](const StaticMeshBatch& b) { return b.root_.id() == id; });
        }
    } else if (dynamic_cast<Mesh*>(&object) != nullptr ||
               dynamic_cast<Texture2D*>(&object) != nullptr ||
               dynamic_cast<Material*>(&object) != nullptr) {
        const InstanceId id = object.GetInstanceId();
        // A batch cannot be drawn without its mesh and material, so losing either one ends it.
        RemoveBatchIf([id](const StaticMeshBatch& b) {
            return b.mesh_.id() == id || b.material_.id() == id;
        });
        if (backend_) {
            backend_->Released(object);
        }
        Invalidate();
    }
}

// ---- static batching ----

void RenderSystem::SetMaxBatchVertices(std::uint32_t count) {
    // The limits are 1024 and 16777216, so 500 becomes 1024. A new value counts for later
    // CombineStatic calls; existing batches stay as they are.
    maxBatchVertices_ = std::clamp<std::uint32_t>(count, 1024u, 1u << 24);
}

void RenderSystem::SetStaticBatchCellSize(float size) {
    // Infinity, NaN and negative sizes all end up as 0.
    staticBatchCellSize_ = std::isfinite(size) ? std::max(size, 0.f) : 0.f;
}

void RenderSystem::CombineStatic(SceneObject& root) {
    auto built =
        BuildStaticBatches(world_, root, maxBatchVertices_, nextBatchId_, staticBatchCellSize_);
    // The id is the link between a renderer and its batch: RemoveBatchIf, ObjectDestroyed and
    // ReleaseMovedFromBatches all go by it. It must be noted before the batch is moved away, since
    // the unique_ptr is null afterwards.
    for (auto& batch : built) {
        for (const auto& entry : batch->entries()) {
            entry.renderer->staticBatchIds_.push_back(batch->id());
        }
        batches_.push_back(std::move(batch));
    }
    // Moving the elements out left `built` at its old size, so this still tells whether a batch
    // was added.
    if (!built.empty()) {
        Invalidate();
    }
}

// A batched renderer that was moved would go on drawing where it was: it leaves its batch and
// draws on its own from then on.
void RenderSystem::ReleaseMovedFromBatches() {
    bool released = false;
    for (auto& batch : batches_) {
        for (Renderer* r : batch->TakeMovedRenderers()) {
            // Only this batch's id is dropped; a renderer with several materials may still be
            // listed under others.
            auto& ids = r->staticBatchIds_;
            if (auto it = std::find(ids.begin(), ids.end(), batch->id()); it != ids.end()) {
                ids.erase(it);
            }
            released = true;
        }
    }
    if (released) {
        // Emptied batches are removed after the loop, because RemoveBatchIf replaces the vector
        // being walked.
        RemoveBatchIf([](const StaticMeshBatch& b) { return b.liveEntryCount() <= 0; });
        Invalidate();
    }
}

// ---- frames ----

void RenderSystem::Render() {
    ++framesRendered_;
    ReleaseMovedFromBatches();
    // The previous frame's lists, clears and draw count stay available up to this point, and
    // RenderCamera calls made in between add to them.
    drawLists_.clear();
    clears_.clear();
    drawCalls_ = 0;
    if (backend_) {
        backend_->BeginFrame(display_.width(), display_.height());
    }
    // Sorting a copy leaves the registration order alone. Cameras of equal depth draw in that
    // order: A, B, C with depths 1, 0, 1 are drawn as B, A, C.
    std::vector<Camera*> order = cameras_;
    std::stable_sort(order.begin(), order.end(),
                     [](const Camera* a, const Camera* b) { return a->depth() < b->depth(); });
    for (Camera* camera : order) {
        DrawCamera(*camera);
    }
    if (backend_) {
        backend_->EndFrame();
    }
    // Taking the list out first lets a callback ask for another capture: the request lands in the
    // emptied member and waits for the next Render, instead of changing the vector being walked.
    // Each callback gets a texture of its own.
    auto pending = std::move(pendingCaptures_);
    pendingCaptures_.clear();
    for (auto& done : pending) {
        done(CaptureScreen());
    }
}

// Draws one camera at once, without BeginFrame or EndFrame around it. Its list and draw calls are
// added to those already recorded.
void RenderSystem::RenderCamera(Camera& camera) {
    ReleaseMovedFromBatches();
    DrawCamera(camera);
}

// Builds a list without drawing it: the backend, drawLists_ and drawCalls_ are not touched.
DrawList RenderSystem::BuildDrawList(Camera& camera) {
    ReleaseMovedFromBatches();
    DrawList list;
    BuildDrawList(camera, list);
    return list;
}

void RenderSystem::ClearScreen(const Color& color) {
    const Rect all{0.0f, 0.0f, static_cast<float>(display_.width()),
                   static_cast<float>(display_.height())};
    // A clear of the whole screen hides all earlier ones, so the record shrinks to this single
    // entry.
    clears_.assign(1, Clear{all, color});
    if (backend_) {
        backend_->Clear(color);
    }
}

void RenderSystem::DrawCamera(Camera& camera) {
    // The list is filled in place through this reference, so nothing may add to drawLists_ before
    // the backend has drawn it.
    DrawList& list = drawLists_.emplace_back();
    BuildDrawList(camera, list);
    drawCalls_ += list.drawCalls();
    const bool clearsColor = camera.clearFlags() == CameraClearFlags::Skybox ||
                             camera.clearFlags() == CameraClearFlags::SolidColor;
    // CaptureScreen paints from clears_, so cameras that draw into a texture must stay out of it.
    // A skybox is recorded as its plain background colour.
    if (list.targetTexture == nullptr && clearsColor) {
        clears_.push_back({list.pixelRect, list.backgroundColor});
    }
    if (backend_) {
        backend_->Draw(list);
    }
}

namespace {

// A pose gone bad (NaN) must not break the ordering of the sort.
float SortDistance(const Vector3& a, const Vector3& b) {
    // Squared distances are enough for ordering: 3 and 4 units compare as 9 and 16. NaN is the one
    // value that differs from itself, so the test below turns it into 0.
    const float d = (a - b).SqrMagnitude();
    return d == d ? d : 0.0f;
}

// The layer must lie between 0 and 31, because a shift by 32 or more is undefined. Layer 3 tests
// the bit with value 8.
bool InMask(std::uint32_t mask, int layer) {
    return (mask & (1u << static_cast<unsigned>(layer))) != 0;
}

bool Opaque(const DrawItem& item) {
    return item.renderQueue <= RenderQueue::kAlphaTestEnd;
}

// Batch ids and instance ids are numbered separately. DrawsBefore compares them only after it has
// made sure that both items are batches or neither is.
InstanceId SourceId(const DrawItem& item) {
    return item.renderer != nullptr ? item.renderer->GetInstanceId() : item.batch->id();
}

// Opaque draws grouped by material and mesh to save state changes; transparent ones back to
// front so that blending composes.
bool DrawsBefore(const DrawItem& a, const DrawItem& b, const std::vector<IndexRange>& ranges) {
    // Each test decides only when the two values differ and otherwise passes on to the next.
    // std::sort needs this to be a strict ordering, so a new test must follow the same pattern.
    if (a.renderQueue != b.renderQueue) {
        return a.renderQueue < b.renderQueue;
    }
    // Within a queue, batches go before single renderers, whatever their distance or sorting
    // order.
    if ((a.batch == nullptr) != (b.batch == nullptr)) {
        return a.batch != nullptr;
    }
    // The queues are equal from here on, so testing one item answers for both.
    if (Opaque(a)) {
        if (a.material != b.material) {
            return a.material->GetInstanceId() < b.material->GetInstanceId();
        }
        // The pieces of a cut batch nearest first: hidden pixels then fail the depth test
        // before they are shaded.
        if (a.batch != nullptr && b.batch != nullptr && a.sqrDistance != b.sqrDistance) {
            return a.sqrDistance < b.sqrDistance;
        }
        if (a.mesh != b.mesh) {
            return a.mesh->GetInstanceId() < b.mesh->GetInstanceId();
        }
        // Brings draws of the same sub-mesh together. Instanceable is only asked about neighbours,
        // so equal draws that end up apart are not merged.
        if (ranges[a.firstRange].first != ranges[b.firstRange].first) {
            return ranges[a.firstRange].first < ranges[b.firstRange].first;
        }
        // Overridden draws after the plain ones, so that these stay together for instancing.
        if ((a.properties == nullptr) != (b.properties == nullptr)) {
            return a.properties == nullptr;
        }
    } else {
        // The sorting order outranks distance, and a batch counts as 0. Order 1 at distance 5 is
        // drawn after order 0 at distance 2.
        const int orderA = a.renderer != nullptr ? a.renderer->sortingOrder() : 0;
        const int orderB = b.renderer != nullptr ? b.renderer->sortingOrder() : 0;
        if (orderA != orderB) {
            return orderA < orderB;
        }
        if (a.sqrDistance != b.sqrDistance) {
            return a.sqrDistance > b.sqrDistance;
        }
    }
    return SourceId(a) < SourceId(b);
}

bool Instanceable(const DrawItem& group, const DrawItem& item,
                  const std::vector<IndexRange>& ranges) {
    // Transparent draws are never merged, and neither are batches, which already are one draw with
    // possibly many ranges.
    if (group.batch != nullptr || item.batch != nullptr || !Opaque(group)) {
        return false;
    }
    // Instances share one set of material properties, so an override on either side rules merging
    // out.
    if (group.material != item.material || !group.material->enableInstancing() ||
        group.mesh != item.mesh || group.properties != nullptr || item.properties != nullptr) {
        return false;
    }
    const IndexRange& a = ranges[group.firstRange];
    const IndexRange& b = ranges[item.firstRange];
    return a.first == b.first && a.count == b.count;
}

}  // namespace

void RenderSystem::BuildDrawList(Camera& camera, DrawList& list) {
    Texture2D* target = camera.targetTexture();
    list.camera = &camera;
    list.targetTexture = target;
    list.targetWidth = target != nullptr ? target->width() : display_.width();
    list.targetHeight = target != nullptr ? target->height() : display_.height();
    list.pixelRect = camera.pixelRect();
    list.clearFlags = camera.clearFlags();
    list.backgroundColor = camera.backgroundColor();
    list.worldToCamera = camera.worldToCameraMatrix();
    list.projection = camera.projectionMatrix();
    list.viewProjection = list.projection * list.worldToCamera;
    list.cameraPosition = camera.transform().position();
    list.ambientLight = ambient_;
    // The list holds a pointer, not a copy: it sees later changes to the globals and must not
    // outlive this system.
    list.globals = &globals_;
    // Every registered light is copied in, without a test for range or view.
    for (const Light* light : lights_) {
        const Transform& t = light->transform();
        list.lights.push_back({light->type(), t.position(), t.forward(), light->color(),
                               light->intensity(), light->range(), light->spotAngle()});
    }

    const std::uint32_t mask = camera.cullingMask();
    // Culling uses the very product that the list carries, so it must be computed before this
    // line.
    const detail::Frustum frustum(list.viewProjection);
    std::vector<DrawItem> items;
    std::vector<Matrix4x4> matrices;

    for (Renderer* r : renderers_) {
        // Batched renderers are drawn through their batch further down; taking them here too would
        // draw them twice.
        if (r->isPartOfStaticBatch() || !InMask(mask, r->sceneObject().layer())) {
            continue;
        }
        const Mesh* mesh = r->renderMesh();
        if (mesh == nullptr || mesh->vertexCount() == 0) {
            continue;
        }
        // A sub-mesh needs a material slot of its own: with 3 sub-meshes and 2 materials the third
        // is not drawn, and surplus materials are ignored.
        const int subMeshes = std::min(mesh->subMeshCount(), r->materialCount());
        if (subMeshes == 0) {
            continue;
        }
        const Matrix4x4 m = r->transform().localToWorldMatrix();
        const Bounds box = detail::TransformBounds(mesh->bounds(), m);
        if (frustumCulling_ && !frustum.Intersects(box)) {
            continue;
        }
        // One matrix serves all sub-meshes of the renderer. firstInstance points into this
        // temporary array for now and is rewritten after the sort.
        const auto matrix = static_cast<std::uint32_t>(matrices.size());
        matrices.push_back(m);
        const float distance = SortDistance(box.center, list.cameraPosition);
        for (int s = 0; s < subMeshes; ++s) {
            const Material* material = r->sharedMaterials()[static_cast<std::size_t>(s)].get();
            const IndexRange range = mesh->subMesh(s);
            if (material == nullptr || range.count == 0) {
                continue;
            }
            DrawItem item;
            item.mesh = mesh;
            item.material = material;
            item.properties = r->propertyBlock();
            item.renderer = r;
            item.firstRange = static_cast<std::uint32_t>(list.ranges.size());
            item.rangeCount = 1;
            list.ranges.push_back(range);
            item.firstInstance = matrix;
            item.renderQueue = material->renderQueue();
            item.sqrDistance = distance;
            items.push_back(item);
        }
    }

    for (const auto& batch : batches_) {
        const Mesh* mesh = batch->mesh();
        const Material* material = batch->material();
        if (mesh == nullptr || material == nullptr || batch->root() == nullptr) {
            continue;
        }
        const Matrix4x4 m = batch->localToWorldMatrix();
        const Bounds box = detail::TransformBounds(mesh->bounds(), m);
        if (frustumCulling_ && !frustum.Intersects(box)) {
            continue;
        }
        DrawItem item;
        item.firstRange = static_cast<std::uint32_t>(list.ranges.size());
        // Only the cells in view, still one draw for the whole batch.
        const auto cellSeen = [&frustum, &m](const Bounds& cell) {
            return frustum.Intersects(detail::TransformBounds(cell, m));
        };
        // The whole box has already passed the view test, so testing cells pays off only when
        // there are several. The layer mask is applied in both cases.
        item.rangeCount = frustumCulling_ && batch->cells().size() > 1
                              ? batch->AppendDrawnRanges(mask, list.ranges, cellSeen)
                              : batch->AppendDrawnRanges(mask, list.ranges);
        // No range was added, so there is nothing to draw. Leaving before the matrix is stored
        // keeps the temporary array free of unused entries.
        if (item.rangeCount == 0) {
            continue;
        }
        item.mesh = mesh;
        item.material = material;
        item.batch = batch.get();
        item.firstInstance = static_cast<std::uint32_t>(matrices.size());
        matrices.push_back(m);
        item.renderQueue = material->renderQueue();
        item.sqrDistance = SortDistance(box.center, list.cameraPosition);
        items.push_back(item);
    }

    const auto& ranges = list.ranges;
    // Sorting moves only the items. The ranges stay where they were added, so firstRange remains
    // valid.
    std::sort(items.begin(), items.end(), [&ranges](const DrawItem& a, const DrawItem& b) {
        return DrawsBefore(a, b, ranges);
    });
    list.items.reserve(items.size());
    list.matrices.reserve(matrices.size());
    // Copies the matrices again in draw order, so that the instances of one draw lie side by side.
    // If A and B can be merged and C cannot, the result is two items: the first with firstInstance
    // 0 and instanceCount 2, the second with firstInstance 2 and instanceCount 1.
    for (const DrawItem& item : items) {
        const Matrix4x4& m = matrices[item.firstInstance];
        if (!list.items.empty() && Instanceable(list.items.back(), item, ranges)) {
            ++list.items.back().instanceCount;
            list.matrices.push_back(m);
            continue;
        }
        DrawItem placed = item;
        placed.firstInstance = static_cast<std::uint32_t>(list.matrices.size());
        placed.instanceCount = 1;
        list.matrices.push_back(m);
        list.items.push_back(placed);
    }
}

// ---- built-in textures and captures ----

namespace {
// The slot acts as a cache: the texture is made on the first request, and made again if the
// reference no longer resolves.
Texture2D& SolidTexture(World& world, Ref<Texture2D>& slot, const char* name, Color32 color) {
    if (Texture2D* existing = slot.get()) {
        return *existing;
    }
    Texture2D& texture = world.CreateAsset<Texture2D>(4, 4);
    texture.SetName(name);
    texture.Fill(color);
    texture.Apply();
    slot = texture;
    return texture;
}
}  // namespace

Texture2D& RenderSystem::whiteTexture() {
    return SolidTexture(world_, white_, "White", {255, 255, 255, 255});
}

Texture2D& RenderSystem::blackTexture() {
    return SolidTexture(world_, black_, "Black", {0, 0, 0, 255});
}

Material& RenderSystem::spriteMaterial() {
    // Created on demand like the solid textures, then shared by all callers, so a change to it
    // affects every user.
    if (Material* existing = sprite_.get()) {
        return *existing;
    }
    Material& material = world_.CreateAsset<Material>(SpriteRenderer::kShaderName);
    material.SetName("Sprite");
    material.SetRenderQueue(RenderQueue::kTransparent);
    sprite_ = material;
    return material;
}

Texture2D& RenderSystem::CaptureScreen() {
    const int width = display_.width();
    const int height = display_.height();
    // Each call creates a new asset in the world; nothing here reuses or destroys earlier
    // captures.
    Texture2D& texture = world_.CreateAsset<Texture2D>(width, height, TextureFormat::RGBA8);
    texture.SetName("Screen capture");
    // Without a backend, or when it reports failure, the picture is rebuilt from the recorded
    // clears on black. It then shows background colours but no drawn objects.
    if (!backend_ || !backend_->Capture(texture)) {
        texture.Fill({0, 0, 0, 255});
        // Painted in the order recorded, so a later camera's rectangle covers an earlier one.
        for (const Clear& clear : clears_) {
            Color32 c = Color32::FromColor(clear.color);
            c.a = 255;  // the screen has no transparency
            // Clamping keeps the writes inside the texture when a rectangle reaches past the
            // screen. The upper bounds are exclusive: edges at 10.2 and 20.7 round to 10 and 21
            // and fill columns 10 to 20.
            const int x0 = std::clamp(Mathf::RoundToInt(clear.pixels.xMin()), 0, width);
            const int x1 = std::clamp(Mathf::RoundToInt(clear.pixels.xMax()), 0, width);
            const int y0 = std::clamp(Mathf::RoundToInt(clear.pixels.yMin()), 0, height);
            const int y1 = std::clamp(Mathf::RoundToInt(clear.pixels.yMax()), 0, height);
            const std::uint8_t texel[4] = {c.r, c.g, c.b, c.a};
            auto bytes = texture.GetRawTextureData();
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    // Rows follow each other without gaps at 4 bytes a texel: with width 100, x =
                    // 3 and y = 2 start at byte (200 + 3) * 4 = 812.
                    std::memcpy(
                        &bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)) *
                               4],
                        texel, 4);
                }
            }
        }
    }
    texture.Apply();
    return texture;
}

void RenderSystem::CaptureAtEndOfFrame(std::function<void(Texture2D&)> done) {
    // Calling an empty std::function throws, so it is dropped here rather than failing at the end
    // of Render.
    if (done) {
        pendingCaptures_.push_back(std::move(done));
    }
}

}  // namespace Engine
