#pragma once

// Points of the tool path. Components are stored as 32-bit floats, as the
// drawing and the recorded paths expect; every arithmetic result is computed
// in double and rounded once when it is stored. Scalars derived from vectors
// (lengths, dot products, angles) stay in double.

#include <QString>

#include <cmath>
#include <optional>

namespace gcode {

struct Vec2 {
    float x = 0;
    float y = 0;

    Vec2() = default;
    Vec2(double ax, double ay) : x(static_cast<float>(ax)), y(static_cast<float>(ay)) {}

    friend bool operator==(const Vec2 &, const Vec2 &) = default;
    friend Vec2 operator+(const Vec2 &a, const Vec2 &b) { return {double(a.x) + b.x, double(a.y) + b.y}; }
    friend Vec2 operator-(const Vec2 &a, const Vec2 &b) { return {double(a.x) - b.x, double(a.y) - b.y}; }
    friend Vec2 operator*(const Vec2 &a, double k) { return {a.x * k, a.y * k}; }
    friend Vec2 operator/(const Vec2 &a, double k) { return {a.x / k, a.y / k}; }

    double dot(const Vec2 &o) const { return double(x) * o.x + double(y) * o.y; }
    double length() const { return std::sqrt(dot(*this)); }
    double distanceTo(const Vec2 &o) const {
        const double dx = double(x) - o.x;
        const double dy = double(y) - o.y;
        return std::sqrt(dx * dx + dy * dy);
    }
    // A zero vector stays zero.
    Vec2 normalized() const {
        const double l = length();
        if (l == 0) {
            return *this;
        }
        const double d = 1.0 / l;
        return {x * d, y * d};
    }
    // Unsigned angle in [0, pi]; 0 for two equal vectors.
    double angleTo(const Vec2 &o) const {
        if (x == o.x && y == o.y) {
            return 0.0;
        }
        double d = dot(o) / (length() * o.length());
        if (d < -1.0) {
            d = -1.0;
        } else if (d > 1.0) {
            d = 1.0;
        }
        return std::acos(d);
    }
};

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;

    Vec3() = default;
    Vec3(double ax, double ay, double az)
        : x(static_cast<float>(ax)), y(static_cast<float>(ay)), z(static_cast<float>(az)) {}

    friend bool operator==(const Vec3 &, const Vec3 &) = default;
    friend Vec3 operator+(const Vec3 &a, const Vec3 &b) {
        return {double(a.x) + b.x, double(a.y) + b.y, double(a.z) + b.z};
    }
    friend Vec3 operator-(const Vec3 &a, const Vec3 &b) {
        return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
    }

    Vec2 xy() const {
        Vec2 v;
        v.x = x;
        v.y = y;
        return v;
    }
    double distanceTo(const Vec3 &o) const {
        const double dx = double(x) - o.x;
        const double dy = double(y) - o.y;
        const double dz = double(z) - o.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

// The given components replace those of v; a missing one is kept.
Vec3 withAbsolute(const Vec3 &v, std::optional<double> x, std::optional<double> y, std::optional<double> z);
// v plus the given components; a missing one counts as 0.
Vec3 withIncremental(const Vec3 &v, std::optional<double> x, std::optional<double> y, std::optional<double> z);
// "[x, y, z]" with three decimals each: "[10.000, -2.500, 0.000]".
QString str(const Vec3 &v);

}  // namespace gcode
