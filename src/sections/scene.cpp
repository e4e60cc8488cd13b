// Camera and light sections: a target camera moved by a spline (or flown by hand in debug
// mode) and one of the eight OpenGL lights driven by two splines.
#include <GL/gl.h>

#include <algorithm>
#include <memory>

#include "base/gldriver_record.h"
#include "base/demo.h"
#include "script/section.h"
#include "script/spline.h"
#include "render/camera.h"
#include "sections/section_types.h"

namespace {

struct CameraVars : SectionVars {
    Camera* camera = nullptr;   // lives for the whole run
    float fly = 0;              // 1: flown by keyboard and mouse
};

struct LightVars : SectionVars {
    GLenum light = GL_LIGHT0;
    float ambient[4] = {}, diffuse[4] = {}, specular[4] = {}, position[4] = {};
};

// The camera at load: at the origin looking down -z, 90 degrees, planes 0.1 and 500.
// Channels a short spline lacks keep these values.
constexpr float kCameraLoad[13] = {0, 0, 0, 0, 0, 0, 0, 0, -100, 90, 0.1f, 500, 0};

}   // namespace

// ---------------------------------------------------------------- camera

void load_camera()
{
    Section& s = *mySection;
    if (s.splineCount != 1) section_error("1 spline needed");
    if (s.paramCount != 1) section_error("1 float needed");
    auto vars = std::make_unique<CameraVars>();
    Camera* cam = camera_init(1);
    camera_locate(cam, kCameraLoad[0], kCameraLoad[1], kCameraLoad[2]);
    camera_angle(cam, kCameraLoad[3], kCameraLoad[4], kCameraLoad[5]);
    camera_target(cam, kCameraLoad[6], kCameraLoad[7], kCameraLoad[8]);
    camera_fov_aspect(cam, kCameraLoad[9], glDriver.geometry.aspect);
    camera_zplanes(cam, kCameraLoad[10], kCameraLoad[11]);
    camera_roll(cam, kCameraLoad[12]);
    vars->camera = cam;
    vars->fly = s.param[0];
    s.vars = std::move(vars);
}

void render_camera()
{
    auto& v = mySection->varsAs<CameraVars>();
    Camera* cam = v.camera;
    demoSystem.frame.currentCamera = cam;
    if (v.fly == 1) {
        interactive_mov(cam, demoSystem.clock.frameTime);
    } else {
        SplineSample c{};
        dkernel_getSpline(0, mySection->elapsed, c.data());
        const int channels = mySection->spline[0]->channels;
        for (int i = std::max(channels, 0); i < 12; i++) c[i] = kCameraLoad[i];
        camera_locate(cam, c[0], c[1], c[2]);
        camera_angle(cam, c[3], c[4], c[5]);
        camera_target(cam, c[6], c[7], c[8]);
        camera_fov_aspect(cam, c[9], glDriver.geometry.aspect);
        camera_zplanes(cam, c[10], c[11]);
        if (channels == 13) camera_roll(cam, c[12]);
    }
    camera_glprojection(cam);
    camera_glmatrix(cam);
    AxisDrawing();
}

void camera_keepFlight(Section& from, Section& to)
{
    if (!from.vars || !to.vars || from.type != to.type) return;
    const auto& old = from.varsAs<CameraVars>();
    auto& fresh = to.varsAs<CameraVars>();
    if (old.fly == 1 && fresh.fly == 1) *fresh.camera = *old.camera;
}

// ---------------------------------------------------------------- light

void load_light()
{
    Section& s = *mySection;
    if (s.paramCount != 1) section_error("1 param needed");
    if (s.splineCount != 2) section_error("2 splines needed");
    // Truncated towards zero; the comparison also refuses NaN and values beyond int.
    const float p = s.param[0];
    if (!(p > -1 && p < 8)) section_error("Invalid light index");
    auto vars = std::make_unique<LightVars>();
    vars->light = GL_LIGHT0 + static_cast<GLenum>(static_cast<int>(p));
    s.vars = std::move(vars);
}

void render_light()
{
    auto& v = mySection->varsAs<LightVars>();
    SplineSample c{}, d{};
    dkernel_getSpline(0, mySection->elapsed, c.data());
    dkernel_getSpline(1, mySection->elapsed, d.data());
    for (int i = 0; i < 3; i++) {
        v.ambient[i] = c[i];
        v.diffuse[i] = c[3 + i];
        v.specular[i] = c[6 + i];
        v.position[i] = d[i];
    }
    v.ambient[3] = v.diffuse[3] = v.specular[3] = 1;
    v.position[3] = 0;   // directional: shining from (d0, d1, d2)
    glEnable(v.light);
    glLightfv(v.light, GL_AMBIENT, v.ambient);
    glLightfv(v.light, GL_DIFFUSE, v.diffuse);
    glLightfv(v.light, GL_SPECULAR, v.specular);
    glLightfv(v.light, GL_POSITION, v.position);
    AxisDrawing();
}

void end_light()
{
    glDisable(mySection->varsAs<LightVars>().light);
}
