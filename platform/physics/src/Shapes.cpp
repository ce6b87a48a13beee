/*
 * Turns colliders into Bullet shapes and casts rays against them. ShapeCache::Get writes kind,
 * sizes and scale into a key and returns the live shape for it, or has BuildShape make one; the
 * deleter on the returned pointer takes the map entry out when the last holder lets go. BuildShape
 * yields the collision shape, its volume and reach, and for boxes and hulls an outline without
 * margin. RayShape picks a formula by shape type, and hulls are tested against the planes of the
 * exact hull rather than the shrunk points.
 */
#include "Shapes.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "Convert.h"
#include "engine/Mathf.h"
#include "physics/Collider.h"

namespace Engine::detail {

namespace {

// Bullet keeps a margin around convex shapes; hulls are shrunk by it so their outer surface
// stays where the points say.
constexpr float kMargin = 0.04f;
// Zero or tiny scales would make degenerate shapes.
constexpr float kMinExtent = 1e-4f;

// Drops the sign as well as lifting small values: -2 becomes 2 and 0 becomes 0.0001. Where a
// mirrored axis matters, the caller has to put the sign back.
float AtLeast(float v) {
    return std::max(std::abs(v), kMinExtent);
}

// Packs the points as plain x, y, z floats, which is why the hull calls pass a stride of 3 *
// sizeof(float).
std::vector<float> Coordinates(const std::vector<Vector3>& points, const Vector3& scale) {
    std::vector<float> coords;
    coords.reserve(points.size() * 3);
    for (const Vector3& p : points) {
        coords.push_back(p.x * scale.x);
        coords.push_back(p.y * scale.y);
        coords.push_back(p.z * scale.z);
    }
    return coords;
}

// Sums signed tetrahedra between the origin and each triangle of the surface; a.(b x c) is six
// times the volume of one. Parts outside the hull cancel, so the origin may lie anywhere. A unit
// cube centred on the origin has 12 triangles of 0.5 each, and 6 / 6 gives 1. The sum is a double
// because large terms may cancel.
float Volume(const btConvexHullComputer& hull) {
    double volume = 0;
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[first->getSourceVertex()];
        // Cuts the face into a fan around its first corner and stops at the edge that leads back
        // to it: a quad a, b, c, d gives a-b-c and a-c-d.
        for (const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace();
             e->getTargetVertex() != first->getSourceVertex(); e = e->getNextEdgeOfFace()) {
            const btVector3& b = hull.vertices[e->getSourceVertex()];
            const btVector3& c = hull.vertices[e->getTargetVertex()];
            volume += static_cast<double>(a.dot(b.cross(c)));
        }
    }
    return static_cast<float>(std::abs(volume) / 6.0);
}

// Gives each plane as (n, w) with n.p + w the signed distance, positive outside: the face x = 1 is
// (1, 0, 0, -1), and a point at x = 3 is 2 away. The hull must have vertices, as their average is
// divided by the count; MakeHull checks that first.
std::vector<btVector4> Planes(const btConvexHullComputer& hull) {
    btVector3 centre(0, 0, 0);
    for (int i = 0; i < hull.vertices.size(); ++i) {
        centre += hull.vertices[i];
    }
    centre /= static_cast<btScalar>(hull.vertices.size());
    std::vector<btVector4> planes;
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* e = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[e->getSourceVertex()];
        const btVector3& b = hull.vertices[e->getTargetVertex()];
        const btVector3& c = hull.vertices[e->getNextEdgeOfFace()->getTargetVertex()];
        btVector3 n = (b - a).cross(c - a);
        // Three corners nearly in line give no usable normal to divide by.
        if (n.length2() < 1e-12f) {
            continue;
        }
        n.normalize();
        btScalar w = -n.dot(a);
        // The average of the corners lies inside the hull, so a plane that has it on its positive
        // side points inwards and is turned round. RayHull tells entry from exit by this
        // direction.
        if (n.dot(centre) + w > 0) {
            n = -n;
            w = -w;
        }
        planes.emplace_back(n.x(), n.y(), n.z(), w);
    }
    return planes;
}

// Computes the hull twice: once exactly, for volume, planes and outline, and once shrunk for the
// collision shape. Returns null for flat or too few points; volume has been written by then, but
// planes and exact have not.
std::unique_ptr<btCollisionShape> MakeHull(const std::vector<Vector3>& points, const Vector3& scale,
                                           float& volume, std::vector<btVector4>& planes,
                                           std::unique_ptr<btConvexShape>& exact) {
    const std::vector<float> coords = Coordinates(points, scale);
    const int count = static_cast<int>(points.size());
    btConvexHullComputer hull;
    hull.compute(coords.data(), 3 * sizeof(float), count, 0, 0);
    volume = Volume(hull);
    if (hull.vertices.size() < 4 || volume <= 1e-9f) {
        return nullptr;
    }
    planes = Planes(hull);
    auto outline = std::make_unique<btConvexHullShape>(&hull.vertices[0].x(), hull.vertices.size(),
                                                       sizeof(btVector3));
    outline->setMargin(0);
    exact = std::move(outline);
    btConvexHullComputer shrunk;
    // The shrink is limited to a quarter of the distance from the centre to the nearest face, and
    // the amount really used comes back. With a nearest face at 0.1, the hull shrinks by 0.025
    // rather than 0.04, so thin hulls are not eaten up.
    float margin = shrunk.compute(coords.data(), 3 * sizeof(float), count, kMargin, 0.25f);
    // A negative result means nothing was left after shrinking. The exact hull without margin then
    // takes its place, so the outer surface is the same.
    if (margin < 0 || shrunk.vertices.size() < 4) {
        margin = 0;
        shrunk = hull;
    }
    auto shape = std::make_unique<btConvexHullShape>(&shrunk.vertices[0].x(),
                                                     shrunk.vertices.size(), sizeof(btVector3));
    // The margin has to equal the amount shrunk, or the faces would lie inside or outside the
    // given points.
    shape->setMargin(std::max(margin, 0.f));
    return shape;
}

}  // namespace

float HullVolume(const std::vector<Vector3>& points) {
    if (points.size() < 4) {
        return 0;
    }
    // An arena gives thousands of tiles the same prism: its hull is computed once, not per tile.
    // Main thread only, like the rest of the engine.
    static std::vector<Vector3> lastPoints;
    static float lastVolume = 0;
    // The empty starting cache cannot match, as at least four points get this far. Only the last
    // set is remembered, so two sets asked for in turn are computed each time.
    if (points.size() == lastPoints.size() &&
        std::equal(points.begin(), points.end(), lastPoints.begin(),
                   [](const Vector3& a, const Vector3& b) {
                       return a.x == b.x && a.y == b.y && a.z == b.z;
                   })) {
        return lastVolume;
    }
    const std::vector<float> coords = Coordinates(points, Vector3::one());
    btConvexHullComputer hull;
    hull.compute(coords.data(), 3 * sizeof(float), static_cast<int>(points.size()), 0, 0);
    lastVolume = hull.vertices.size() < 4 ? 0.f : Volume(hull);
    lastPoints = points;
    return lastVolume;
}

// Volume and sizes are those after scaling. The result has no shape for a collider of another
// kind, or for a hull that is empty or flat, so callers must test shape before using the rest.
BuiltShape BuildShape(const Collider& collider, const Vector3& scale) {
    BuiltShape out;
    const Vector3 s{AtLeast(scale.x), AtLeast(scale.y), AtLeast(scale.z)};
    if (const auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
        // A sphere cannot be stretched, so the largest scale wins: radius 0.5 at scale (1, 3, 2)
        // becomes 1.5.
        const float r = AtLeast(sphere->radius() * std::max({s.x, s.y, s.z}));
        out.shape = std::make_unique<btSphereShape>(r);
        out.volume = 4.f / 3.f * Mathf::PI * r * r * r;
    } else if (const auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
        const Vector3 half = Vector3::Scale(box->size(), s) * 0.5f;
        const btVector3 h(AtLeast(half.x), AtLeast(half.y), AtLeast(half.z));
        auto shape = std::make_unique<btBoxShape>(h);
        // Bullet's box takes its margin out of the inside, so the outer size stays. A quarter of
        // the thinnest half extent caps it: a half extent of 0.1 gets 0.025 instead of 0.04.
        shape->setMargin(std::min(kMargin, 0.25f * h[h.minAxis()]));
        auto outline = std::make_unique<btBoxShape>(h);
        outline->setMargin(0);
        out.exact = std::move(outline);
        out.volume = 8.f * h.x() * h.y() * h.z();
        out.shape = std::move(shape);
    } else if (const auto* capsule = dynamic_cast<const CapsuleCollider*>(&collider)) {
        const int axis = capsule->direction();
        const float along = s[axis];
        // The radius follows the larger scale of the two axes across the capsule, while the height
        // follows only its own axis.
        const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
        const float r = AtLeast(capsule->radius() * across);
        // The collider's height includes both caps, but Bullet wants the part between them: height
        // 2 with radius 0.5 leaves 1. A height below two radii leaves 0, which is a sphere.
        const float cylinder = std::max(capsule->height() * along - 2.f * r, 0.f);
        if (axis == 0) {
            out.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
        } else if (axis == 2) {
            out.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
        } else {
            out.shape = std::make_unique<btCapsuleShape>(r, cylinder);
        }
        out.volume = Mathf::PI * r * r * (cylinder + 4.f / 3.f * r);
    } else if (const auto* hull = dynamic_cast<const ConvexHullCollider*>(&collider)) {
        if (!hull->points().empty()) {
            // Signed scale: a mirrored hull is still the hull of the mirrored points.
            Vector3 signedScale = scale;
            for (int i = 0; i < 3; ++i) {
                // s has lost its sign but is kept away from zero, so the sign is put back here: -2
                // stays -2, and 0 becomes 0.0001.
                signedScale[i] = scale[i] < 0 ? -s[i] : s[i];
            }
            out.shape = MakeHull(hull->points(), signedScale, out.volume, out.planes, out.exact);
        }
    }
    if (out.shape) {
        const btConvexShape& convex = out.OverlapShape();
        btVector3 reach(0, 0, 0);
        for (int axis = 0; axis < 3; ++axis) {
            btVector3 dir(0, 0, 0);
            dir[axis] = 1;
            // Takes the farthest reach either way along each axis, since a hull need not be
            // centred on its origin. The length of the three together is the corner of a box
            // around the core and so an upper bound: half extents (1, 2, 2) give 3. A sphere's
            // core is its centre, which gives 0.
            reach[axis] =
                std::max(std::abs(convex.localGetSupportVertexWithoutMarginNonVirtual(dir)[axis]),
                         std::abs(convex.localGetSupportVertexWithoutMarginNonVirtual(-dir)[axis]));
        }
        out.coreRadius = reach.length();
    }
    return out;
}

namespace {

// The kind leads the key because lengths alone do not tell shapes apart: a box and a capsule both
// take seven words.
enum ShapeKind : std::uint32_t { kSphere = 1, kBox, kCapsule, kHull };

void Put(std::vector<std::uint32_t>& key, float v) {
    // Bits are compared instead of floats, so the map's order holds even for NaN. In return 0 and
    // -0 make different keys.
    key.push_back(std::bit_cast<std::uint32_t>(v));
}

void Put(std::vector<std::uint32_t>& key, const Vector3& v) {
    Put(key, v.x);
    Put(key, v.y);
    Put(key, v.z);
}

}  // namespace

std::shared_ptr<const BuiltShape> ShapeCache::Get(const Collider& collider, const Vector3& scale) {
    // Kept between calls: the tiles of an arena look up one key ten thousand times.
    Key& key = scratch_;
    // Clearing keeps the memory, so repeated lookups need no new allocation once the key has grown
    // large enough.
    key.clear();
    if (const auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
        key.push_back(kSphere);
        Put(key, sphere->radius());
    } else if (const auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
        key.push_back(kBox);
        Put(key, box->size());
    } else if (const auto* capsule = dynamic_cast<const CapsuleCollider*>(&collider)) {
        key.push_back(kCapsule);
        key.push_back(static_cast<std::uint32_t>(capsule->direction()));
        Put(key, capsule->radius());
        Put(key, capsule->height());
    } else if (const auto* hull = dynamic_cast<const ConvexHullCollider*>(&collider)) {
        if (hull->points().empty()) {
            return nullptr;
        }
        // One word for the kind, three for the scale and three for each point.
        key.reserve(4 + 3 * hull->points().size());
        key.push_back(kHull);
        for (const Vector3& p : hull->points()) {
            Put(key, p);
        }
    } else {
        return nullptr;
    }
    Put(key, scale);
    // The key holds all that BuildShape reads from the collider; a new setting that affects the
    // shape must be added to it, or different colliders would share one shape.
    auto at = shapes_.find(key);
    if (at != shapes_.end()) {
        if (std::shared_ptr<const BuiltShape> shared = at->second.lock()) {
            return shared;
        }
    } else {
        // The map stores its own copy of the key, so scratch_ can be reused by the next call.
        at = shapes_.try_emplace(key).first;
    }
    auto built = std::make_unique<BuiltShape>(BuildShape(collider, scale));
    if (!built->shape) {
        // Takes the slot out again, so size() does not count a shape that was never built. The
        // failure is not remembered, and the next call tries again.
        shapes_.erase(at);
        return nullptr;
    }
    // The deleter keeps the map iterator, which stays valid while other keys come and go, so
    // release needs no second search.
    std::shared_ptr<const BuiltShape> shared(built.release(), Release{this, at});
    at->second = shared;
    return shared;
}

void ShapeCache::Release::operator()(const BuiltShape* shape) const {
    // Takes ownership first, so the shape is deleted when this returns, after its map entry is
    // gone.
    const std::unique_ptr<const BuiltShape> owned(shape);
    cache->shapes_.erase(at);
}

namespace {

// Solves t^2 + 2bt + c = 0 for a unit direction, with the sphere at the origin. From (-5, 0, 0)
// along +x with r = 1, b is -5, c is 24 and the root is 1, so t = 5 - 1 = 4. Starting on the
// surface counts as inside.
bool RaySphere(const btVector3& o, const btVector3& d, btScalar r, btScalar& t) {
    const btScalar b = o.dot(d);
    const btScalar c = o.length2() - r * r;
    if (c <= 0) {
        return false;  // inside
    }
    const btScalar disc = b * b - c;
    // With the start outside, b > 0 means the sphere lies behind the ray.
    if (disc < 0 || b > 0) {
        return false;
    }
    t = -b - std::sqrt(disc);
    return true;
}

// Cuts the ray with the three pairs of faces and keeps the latest entry and the earliest exit; the
// box is hit if entry comes first. From (-3, 0, 0) along +x against half extents of 1, it enters
// at 2 and leaves at 4.
bool RayBox(const btVector3& o, const btVector3& d, const btVector3& h, btScalar& t,
            btVector3& normal) {
    btScalar enter = -BT_LARGE_FLOAT;
    btScalar exit = BT_LARGE_FLOAT;
    int axis = -1;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        inside = inside && std::abs(o[i]) <= h[i];
        // A ray parallel to these faces never crosses them: it misses if it runs outside them, and
        // otherwise they set no limit. This also avoids dividing by zero.
        if (std::abs(d[i]) < 1e-12f) {
            if (std::abs(o[i]) > h[i]) {
                return false;
            }
            continue;
        }
        btScalar t1 = (-h[i] - o[i]) / d[i];
        btScalar t2 = (h[i] - o[i]) / d[i];
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        if (t1 > enter) {
            enter = t1;
            axis = i;
        }
        exit = std::min(exit, t2);
        if (enter > exit) {
            return false;
        }
    }
    if (inside || axis < 0 || enter < 0) {
        return false;
    }
    t = enter;
    normal.setZero();
    // The face entered last is the one hit, and its normal points against the ray.
    normal[axis] = d[axis] > 0 ? -1 : 1;
    return true;
}

// Tests the side as an endless cylinder and both ends as spheres, and keeps the nearest hit. With
// r = 1, halfHeight = 2 and axis y, a ray from (-4, 1, 0) along +x has a = 1, b = -4 and c = 15,
// and meets the side at t = 3.
bool RayCapsule(const btVector3& o, const btVector3& d, btScalar r, btScalar halfHeight, int axis,
                btScalar& t, btVector3& normal) {
    btVector3 e(0, 0, 0);
    e[axis] = 1;
    // The nearest point of the core segment decides whether the ray starts inside. This has to
    // come first, as the end spheres alone would not notice a start in the middle part.
    const btScalar along = btClamped(o.dot(e), -halfHeight, halfHeight);
    if ((o - e * along).length2() <= r * r) {
        return false;  // inside
    }
    bool hit = false;
    const btVector3 op = o - e * o.dot(e);
    const btVector3 dp = d - e * d.dot(e);
    const btScalar a = dp.length2();
    // A ray along the axis cannot meet the side, and a would be a zero divisor; only the ends are
    // left to test.
    if (a > 1e-12f) {
        const btScalar b = op.dot(dp);
        const btScalar c = op.length2() - r * r;
        const btScalar disc = b * b - a * c;
        if (disc >= 0) {
            const btScalar tc = (-b - std::sqrt(disc)) / a;
            const btVector3 p = o + d * tc;
            // A hit on the endless cylinder beyond the straight part is not on the capsule; there
            // the end spheres decide.
            if (tc >= 0 && std::abs(p.dot(e)) <= halfHeight) {
                t = tc;
                normal = (p - e * p.dot(e)) / r;
                hit = true;
            }
        }
    }
    for (const btScalar end : {-halfHeight, halfHeight}) {
        btScalar ts;
        const btVector3 centre = e * end;
        // ts is only set when RaySphere returns true, so the order of these tests matters.
        if (RaySphere(o - centre, d, r, ts) && (!hit || ts < t)) {
            t = ts;
            normal = (o + d * ts - centre) / r;
            hit = true;
        }
    }
    return hit;
}

// Narrows the stretch from 0 to maxDistance plane by plane: planes facing the ray raise enter, the
// others lower exit. For the face x = -1, plane (-1, 0, 0, -1), a start at x = -4 has dist 3 and
// denom -1 along +x, so it enters at 3.
bool RayHull(const std::vector<btVector4>& planes, const btVector3& o, const btVector3& d,
             btScalar maxDistance, btScalar& t, btVector3& normal) {
    btScalar enter = 0;
    btScalar exit = maxDistance;
    int entered = -1;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const btVector3 n(planes[i].x(), planes[i].y(), planes[i].z());
        const btScalar dist = n.dot(o) + planes[i].w();
        const btScalar denom = n.dot(d);
        if (std::abs(denom) < 1e-12f) {
            if (dist > 0) {
                return false;
            }
            continue;
        }
        const btScalar tp = -dist / denom;
        if (denom < 0) {
            if (tp > enter) {
                enter = tp;
                entered = static_cast<int>(i);
            }
        } else if (tp < exit) {
            exit = tp;
        }
        if (enter > exit) {
            return false;
        }
    }
    // No facing plane lay ahead of the start, so there is no surface to enter. An empty plane list
    // ends here too.
    if (entered < 0) {
        return false;  // starts inside
    }
    t = enter;
    normal.setValue(planes[static_cast<std::size_t>(entered)].x(),
                    planes[static_cast<std::size_t>(entered)].y(),
                    planes[static_cast<std::size_t>(entered)].z());
    return true;
}

}  // namespace

// Read t and normal only when this returns true: a hit beyond maxDistance has already written
// them. A type without a formula counts as a miss.
bool RayShape(const btCollisionShape& shape, const std::vector<btVector4>& planes,
              const btVector3& origin, const btVector3& dir, btScalar maxDistance, btScalar& t,
              btVector3& normal) {
    bool hit = false;
    switch (shape.getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            const btScalar r = static_cast<const btSphereShape&>(shape).getRadius();
            hit = RaySphere(origin, dir, r, t);
            if (hit) {
                normal = (origin + dir * t) / r;
            }
            break;
        }
        case BOX_SHAPE_PROXYTYPE:
            hit =
                RayBox(origin, dir,
                       static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(), t, normal);
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            hit = RayCapsule(origin, dir, capsule.getRadius(), capsule.getHalfHeight(),
                             capsule.getUpAxis(), t, normal);
            break;
        }
        case CONVEX_HULL_SHAPE_PROXYTYPE:
            hit = RayHull(planes, origin, dir, maxDistance, t, normal);
            break;
        default:
            break;
    }
    return hit && t <= maxDistance;
}

}  // namespace Engine::detail
