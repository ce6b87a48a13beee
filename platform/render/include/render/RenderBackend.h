#pragma once

#include "engine/Geometry.h"

namespace Engine {

class Object;
class Texture2D;
struct DrawList;

// The device side of rendering (the windowed build installs one). Without a backend the render
// system still builds every draw list and stops there.
class IRenderBackend {
public:
    virtual ~IRenderBackend() = default;

    // Before the cameras of a frame, with the render size of the screen.
    virtual void BeginFrame(int width, int height) {
        (void)width;
        (void)height;
    }
    // One camera's draws; called for each camera of a frame in depth order, and for a camera
    // rendered by hand.
    virtual void Draw(const DrawList& list) = 0;
    virtual void EndFrame() {}
    // Clears the screen's colour and depth.
    virtual void Clear(const Color& color) { (void)color; }
    // Reads the screen into `into` (RGBA8, the render size, rows from the bottom). False when it
    // cannot; the texture is then filled the headless way.
    virtual bool Capture(Texture2D& into) = 0;
    // A mesh, texture or material is about to be deleted: release what the device holds for it.
    virtual void Released(const Object& object) { (void)object; }
};

}  // namespace Engine
