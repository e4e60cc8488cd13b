// Cameras, the unit 2D view, the free-flying debug camera and the axis gizmo.
#include "render/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "base/demo.h"
#include "base/vector.h"

// Free-camera speeds in units per second, kept across frames; camera_speed clamps them to ±15 and
// pulls them towards 0 by 20 per second.
float accel = 0, accel_strafe = 0;

void camera_reset() { accel = accel_strafe = 0; }

// Cameras live for the whole run at stable addresses.
static std::deque<Camera> cameras;

// Each camera is appended to a deque, so the pointer returned stays valid as later cameras are
// added.
Camera* camera_init(int type)
{
    Camera& cam = cameras.emplace_back();
    cam.type = static_cast<uint8_t>(type);
    cam.znear = 0.1f;
    cam.zfar = 100;
    return &cam;
}

void camera_locate(Camera* cam, float x, float y, float z) { cam->position[0] = x, cam->position[1] = y, cam->position[2] = z; }
void camera_target(Camera* cam, float x, float y, float z) { cam->target[0] = x, cam->target[1] = y, cam->target[2] = z; }
void camera_angle(Camera* cam, float x, float y, float z) { cam->angle[0] = x, cam->angle[1] = y, cam->angle[2] = z; }
void camera_roll(Camera* cam, float r) { cam->roll = r; }
void camera_fov_aspect(Camera* cam, float fov, float aspect) { cam->fov = fov, cam->aspect = aspect; }
void camera_zplanes(Camera* cam, float znear, float zfar) { cam->znear = znear, cam->zfar = zfar; }

void camera_glprojection(Camera* cam)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(cam->fov, cam->aspect, cam->znear, cam->zfar);
}

void camera_glmatrix(Camera* cam)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Any nonzero type is a look-at camera: the angle and roll rotations come first, then
    // gluLookAt from position to target with y up, both shifted by pan.
    if (cam->type) {
        if (cam->roll != 0) glRotatef(-cam->roll, 0, 0, 1);
        glRotatef(-cam->angle[0], 1, 0, 0);
        glRotatef(-cam->angle[2], 0, 0, 1);
        glRotatef(-cam->angle[1], 0, 1, 0);
        gluLookAt(cam->pan[0] + cam->position[0], cam->pan[1] + cam->position[1], cam->pan[2] + cam->position[2],
                  cam->pan[0] + cam->target[0], cam->pan[1] + cam->target[1], cam->pan[2] + cam->target[2], 0, 1, 0);
    } else {
        // Angle camera: OpenGL multiplies each call on the right, so vertices are first moved by
        // -position, then turned by yaw, z rotation and pitch, then roll, then shifted by -pan.
        glTranslatef(-cam->pan[0], -cam->pan[1], -cam->pan[2]);
        if (cam->roll != 0) glRotatef(-cam->roll, 0, 0, 1);
        glRotatef(-cam->angle[0], 1, 0, 0);
        glRotatef(-cam->angle[2], 0, 0, 1);
        glRotatef(-cam->angle[1], 0, 1, 0);
        glTranslatef(-cam->position[0], -cam->position[1], -cam->position[2]);
    }
    // The rows of the view matrix's upper 3x3 (column-major, so m[0], m[4], m[8] is row 0) are the
    // camera's right, up and back axes in world coordinates.
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 3; i++) {
        cam->right[i] = m[4 * i];
        cam->up[i] = m[4 * i + 1];
        cam->back[i] = m[4 * i + 2];
    }
}

// Pushes both matrices; every call must be paired with camera_restore. Coordinates 0 to 1 span the
// viewport in x and y.
void camera_set2d()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Pops in the reverse order of camera_set2d and leaves GL_MODELVIEW current.
void camera_restore()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void camera_axis_mov(Camera* cam, int dx, int dy)
{
    if (dx == 0 && dy == 0) return;
    // 16 pixels of mouse travel turn the camera one degree: vertical motion pitches, horizontal
    // motion yaws.
    cam->angle[0] += dy / 16.0f;
    cam->angle[1] += dx / 16.0f;
}

void camera_strafe_mov(Camera* cam, float d)
{
    // Position and target move by the same offset, so a target camera keeps its view direction.
    float v[3];
    vector_scale(cam->right, d, v);
    vector_add(cam->position, v, cam->position);
    vector_add(cam->target, v, cam->target);
}

void camera_front_mov(Camera* cam, float d)
{
    float v[3];
    vector_scale(cam->back, d, v);
    vector_sub(v, cam->position, cam->position);
    vector_sub(v, cam->target, cam->target);
}

// Speed after one frame: clamp, move, then friction towards 0.
static void camera_speed(float& speed, float dt, Camera* cam, void (*move)(Camera*, float))
{
    // At rest nothing moves. Example at dt 0.04: friction is 0.8, so speed 10 moves 0.4 units and
    // drops to 9.2; speed 0.5 stops.
    if (speed == 0) return;
    speed = std::clamp(speed, -15.0f, 15.0f);
    move(cam, dt * speed);
    float f = 20 * dt;
    if (speed > f)
        speed -= f;
    else if (speed < -f)
        speed += f;
    else
        speed = 0;
}

void interactive_mov(Camera* cam, float dt)
{
    DemoSystem& ds = demoSystem;
    // Outside debug mode the free camera never moves and the mouse is not taken.
    if (!ds.config.debug) return;
    ds.frame.mouseFlying = 1;   // the main loop reads the mouse for the next frame
    // digits select parameters to tune in other sections: the camera stays still meanwhile
    for (int k = SDLK_1; k <= SDLK_9; k++)
        if (dkernel_keyHeld(k)) return;

    // one press prints one line
    const bool printKey = dkernel_keyTake(SDLK_c);
    // The left button prints a line every frame while held. Columns: position, angles, target,
    // fov, znear, zfar, roll.
    if (printKey || (ds.input.mouseButtons & SDL_BUTTON(SDL_BUTTON_LEFT))) {
        std::printf("%f %f %f %f %f %f %f %f %f %f %f %f %f\n", cam->position[0], cam->position[1], cam->position[2],
                    cam->angle[0], cam->angle[1], cam->angle[2], cam->target[0], cam->target[1], cam->target[2],
                    cam->fov, cam->znear, cam->zfar, cam->roll);
    }
    camera_axis_mov(cam, ds.input.mouseDX, ds.input.mouseDY);

    // A held key adds 50 per second, more than the friction of 20, so speed grows until the clamp;
    // at dt 0.04 that is a net gain of 1.2 per frame.
    if (dkernel_keyHeld(SDLK_h)) accel += 50 * dt;
    if (dkernel_keyHeld(SDLK_n)) accel -= 50 * dt;
    camera_speed(accel, dt, cam, camera_front_mov);

    if (dkernel_keyHeld(SDLK_b)) accel_strafe -= 50 * dt;
    if (dkernel_keyHeld(SDLK_m)) accel_strafe += 50 * dt;
    camera_speed(accel_strafe, dt, cam, camera_strafe_mov);

    // Field of view and roll change by one degree per frame, not scaled by dt; r sets them back to
    // 90 and 0.
    if (dkernel_keyHeld(SDLK_u)) cam->fov += 1;
    if (dkernel_keyHeld(SDLK_j)) cam->fov -= 1;
    if (dkernel_keyHeld(SDLK_i)) cam->roll -= 1;
    if (dkernel_keyHeld(SDLK_k)) cam->roll += 1;
    if (dkernel_keyHeld(SDLK_r)) {
        cam->fov = 90;
        cam->roll = 0;
    }
}

void AxisDrawing()
{
    // Drawn only when both debug and timing display are on.
    if (!demoSystem.config.debug || !demoSystem.config.showTiming) return;
    // With texturing off, the unit axes at the current origin take their colours: x red, y green,
    // z blue.
    glDisable(GL_TEXTURE_2D);
    glLineWidth(3);
    glBegin(GL_LINES);
    glColor4f(1, 0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glColor4f(0, 1, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 1, 0);
    glColor4f(0, 0, 1, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, 1);
    glEnd();
    glLineWidth(1);
    // Leaves texturing enabled, line width 1 and colour white, whatever they were before.
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}
