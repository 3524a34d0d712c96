/*
 * Supplies small value types for vectors, rotations, colours and rectangles, compared field by
 * field with exact float equality. Rotations start as degrees in Euler, combine through the
 * quaternion product and reach a vector through Rotate, which relies on Inverse. That chain needs
 * unit length, and nothing here normalises.
 */
#pragma once

#include <cmath>

namespace engine {

struct Vector2 {
    float x = 0;
    float y = 0;

    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vector2, Vector2) = default;
};

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    static constexpr Vector3 One() { return {1, 1, 1}; }
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }

    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    /// Component-wise product (scales).
    friend Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend bool operator==(Vector3, Vector3) = default;
};

/// Unit quaternion; rotations compose as `outer * inner`.
struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    static constexpr Quaternion Identity() { return {}; }
    /// Rotation of `degrees` about the z axis, x then y then z for the general form.
    static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
    // The conjugate equals the inverse only at unit length; for a quaternion of length 2 it would
    // be four times too large.
    Quaternion Inverse() const { return {-x, -y, -z, w}; }
    Vector3 Rotate(Vector3 v) const;

    friend Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend bool operator==(Quaternion, Quaternion) = default;
};

inline Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
    // Pi / 360 turns degrees into half the angle in radians, because a quaternion stores
    // half-angles: 90 degrees about z gives about (0, 0, 0.707, 0.707).
    constexpr float kHalfRadians = 3.14159265358979F / 360.0F;
    const auto axis = [](float half, int which) {
        Quaternion q{0, 0, 0, std::cos(half)};
        (which == 0 ? q.x : which == 1 ? q.y : q.z) = std::sin(half);
        return q;
    };
    // Applied about z, then x, then y, the usual order for Euler angles in game engines.
    return axis(yDegrees * kHalfRadians, 1) * axis(xDegrees * kHalfRadians, 0) * axis(zDegrees * kHalfRadians, 2);
}

inline Vector3 Quaternion::Rotate(Vector3 v) const {
    // The vector, as a quaternion with w = 0, goes between the rotation and its inverse; a
    // 90-degree z turn takes (1, 0, 0) to about (0, 1, 0).
    const Quaternion p{v.x, v.y, v.z, 0};
    const Quaternion r = *this * p * Inverse();
    return {r.x, r.y, r.z};
}

struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    friend bool operator==(Color, Color) = default;
};

/// Axis-aligned rectangle: position of the lower-left corner and size.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    // Half-open: with x 0 and width 10, 0 is inside and 10 is not, so a point on an edge shared by
    // two rectangles is not in both. A zero or negative size contains nothing.
    bool Contains(Vector2 p) const { return p.x >= x && p.x < XMax() && p.y >= y && p.y < YMax(); }
    friend bool operator==(Rect, Rect) = default;
};

} // namespace engine
