// Cameras: perspective and view transforms on the OpenGL matrix stack, the unit 2D view of
// full-screen work, the free-flying debug camera and the axis gizmo.
#pragma once
#include <cstdint>

struct Camera {
    uint8_t type = 0;            // 0 angles camera, otherwise target (look-at) camera
    float position[3] = {};      // eye
    float target[3] = {};        // point looked at (target camera)
    float roll = 0;              // degrees about the view axis
    float pan[3] = {};           // offset of eye and target; stays zero
    float angle[3] = {};         // degrees: pitch, yaw, rotation about z
    float back[3] = {};          // filled by camera_glmatrix: towards the eye
    float up[3] = {};            // screen up in the world
    float right[3] = {};         // screen right in the world
    float fov = 0;               // vertical field of view, degrees
    float aspect = 0;            // width / height
    float znear = 0, zfar = 0;   // clipping distances
};

extern float accel, accel_strafe;   // free camera speeds, units per second; kept across frames
void camera_reset();                // the free camera at rest (tests and a restart of the run)

Camera camera_init(int type);                                  // a camera of the type, znear 0.1, zfar 100; its owner keeps it
void camera_locate(Camera* cam, float x, float y, float z);    // set position
void camera_target(Camera* cam, float x, float y, float z);    // set target
void camera_angle(Camera* cam, float x, float y, float z);     // set angles
void camera_roll(Camera* cam, float r);                        // set roll
void camera_fov_aspect(Camera* cam, float fov, float aspect);  // set fov and aspect
void camera_zplanes(Camera* cam, float znear, float zfar);     // set the clipping planes
void camera_glprojection(Camera* cam);                         // perspective into GL_PROJECTION
void camera_glmatrix(Camera* cam);                             // view into GL_MODELVIEW; fills back/up/right
void camera_set2d();                                           // push both matrices, unit orthographic view
void camera_restore();                                         // pop what camera_set2d pushed
void interactive_mov(Camera* cam, float dt);                   // one frame of the free-flying camera
void camera_axis_mov(Camera* cam, int dx, int dy);             // turn by a mouse offset
void camera_strafe_mov(Camera* cam, float d);                  // move sideways
void camera_front_mov(Camera* cam, float d);                   // move forward
void AxisDrawing();                                            // debug axis gizmo (debug and timing)
