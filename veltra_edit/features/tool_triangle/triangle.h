#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace veltra_edit::triangle {

// A point of the triangle calculator. Exact comparison on purpose (QPointF
// compares fuzzily, which would make equal-looking triangles unequal in hash).
struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point &other) const { return x == other.x && y == other.y; }
};

// Euclidean distance from p to q.
double distanceTo(const Point &p, const Point &q);

// Immutable triangle a-b-c. Equality compares the points in order; the hash
// treats +0 and -0 alike, as equality does.
class Triangle {
public:
    Triangle(Point a, Point b, Point c) : _a(a), _b(b), _c(c) {}

    const Point &a() const { return _a; }
    const Point &b() const { return _b; }
    const Point &c() const { return _c; }

    double adj() const { return distanceTo(_a, _b); }
    double opp() const { return distanceTo(_c, _a); }
    double hyp() const { return distanceTo(_b, _c); }
    Point min() const;
    Point max() const;
    Triangle invertY() const;

    bool operator==(const Triangle &other) const { return _a == other._a && _b == other._b && _c == other._c; }
    size_t hash() const;

private:
    Point _a;
    Point _b;
    Point _c;
};

// The triangle screen's number formatter: three decimals at most, halves
// away from zero, shortest round-trip text with at least one decimal
// ("20.0", "28.284"); "∞" for +∞ and the largest double, "NaN" for NaN.
class NumberFormat {
public:
    QString format(double value) const;
    QString format(std::int64_t value) const;
};

} // namespace veltra_edit::triangle

template<>
struct std::hash<veltra_edit::triangle::Triangle> {
    size_t operator()(const veltra_edit::triangle::Triangle &t) const noexcept { return t.hash(); }
};
