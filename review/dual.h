#pragma once

#include <array>
#include <cmath>
#include <cstddef>

// Forward-mode automatic differentiation: a value with its derivatives by N
// inputs, carried through every operation, so that a function written once
// for doubles yields its exact gradient as well.

// The derivatives are stored in a multiple of four, the unused ones 0, so
// that every loop over them has a length the compiler turns into vector
// operations without a remainder.
constexpr size_t paddedCount(size_t n) {
    return (n + 3) / 4 * 4;
}

template <size_t N> struct Dual {
    static constexpr size_t P = paddedCount(N);
    double v = 0;
    std::array<double, P> d{};

    Dual() = default;
    Dual(double value) : v(value) {}
    // Input `index` of the N, with derivative 1 by itself.
    static Dual input(double value, size_t index) {
        Dual x(value);
        x.d[index] = 1;
        return x;
    }

    Dual& operator+=(const Dual& b) {
        v += b.v;
        for (size_t i = 0; i < Dual<N>::P; ++i) {
            d[i] += b.d[i];
        }
        return *this;
    }
    Dual& operator*=(const Dual& b) {
        for (size_t i = 0; i < Dual<N>::P; ++i) {
            d[i] = d[i] * b.v + v * b.d[i];
        }
        v *= b.v;
        return *this;
    }
};

// a' scaled by `s` plus b' scaled by `t`: the one loop every operation needs.
template <size_t N>
Dual<N> combine(double value, const Dual<N>& a, double s, const Dual<N>& b, double t) {
    Dual<N> r(value);
    for (size_t i = 0; i < Dual<N>::P; ++i) {
        r.d[i] = a.d[i] * s + b.d[i] * t;
    }
    return r;
}
template <size_t N> Dual<N> scaled(double value, const Dual<N>& a, double s) {
    Dual<N> r(value);
    for (size_t i = 0; i < Dual<N>::P; ++i) {
        r.d[i] = a.d[i] * s;
    }
    return r;
}

template <size_t N> Dual<N> operator+(const Dual<N>& a, const Dual<N>& b) {
    return combine(a.v + b.v, a, 1, b, 1);
}
template <size_t N> Dual<N> operator-(const Dual<N>& a, const Dual<N>& b) {
    return combine(a.v - b.v, a, 1, b, -1);
}
template <size_t N> Dual<N> operator*(const Dual<N>& a, const Dual<N>& b) {
    return combine(a.v * b.v, a, b.v, b, a.v);
}
template <size_t N> Dual<N> operator/(const Dual<N>& a, const Dual<N>& b) {
    const double q = a.v / b.v;
    return combine(q, a, 1 / b.v, b, -q / b.v);
}
template <size_t N> Dual<N> operator-(const Dual<N>& a) {
    return scaled(-a.v, a, -1);
}
template <size_t N> Dual<N> operator+(const Dual<N>& a, double b) {
    Dual<N> r = a;
    r.v += b;
    return r;
}
template <size_t N> Dual<N> operator+(double a, const Dual<N>& b) {
    return b + a;
}
template <size_t N> Dual<N> operator-(const Dual<N>& a, double b) {
    return a + -b;
}
template <size_t N> Dual<N> operator-(double a, const Dual<N>& b) {
    return scaled(a - b.v, b, -1);
}
template <size_t N> Dual<N> operator*(const Dual<N>& a, double b) {
    return scaled(a.v * b, a, b);
}
template <size_t N> Dual<N> operator*(double a, const Dual<N>& b) {
    return scaled(a * b.v, b, a);
}
template <size_t N> Dual<N> operator/(const Dual<N>& a, double b) {
    return scaled(a.v / b, a, 1 / b);
}
template <size_t N> Dual<N> operator/(double a, const Dual<N>& b) {
    const double q = a / b.v;
    return scaled(q, b, -q / b.v);
}

template <size_t N> Dual<N> exp(const Dual<N>& a) {
    const double e = std::exp(a.v);
    return scaled(e, a, e);
}
template <size_t N> Dual<N> log(const Dual<N>& a) {
    return scaled(std::log(a.v), a, 1 / a.v);
}
// a^b = e^(b ln a) for a > 0.
template <size_t N> Dual<N> pow(const Dual<N>& a, const Dual<N>& b) {
    const double p = std::pow(a.v, b.v);
    return combine(p, a, p * b.v / a.v, b, p * std::log(a.v));
}
template <size_t N> Dual<N> pow(const Dual<N>& a, double b) {
    const double p = std::pow(a.v, b);
    return scaled(p, a, p * b / a.v);
}
template <size_t N> Dual<N> pow(double a, const Dual<N>& b) {
    const double p = std::pow(a, b.v);
    return scaled(p, b, p * std::log(a));
}
