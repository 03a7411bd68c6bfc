#pragma once

#include <Eigen/Core>
#include <cmath>
#include <cstddef>
#include <unsupported/Eigen/AutoDiff>

// Forward-mode automatic differentiation by Eigen: a value with its
// derivatives by N inputs, so that the formulas written once for doubles
// yield their exact gradient as well.
template <int N> using AutoDiff = Eigen::AutoDiffScalar<Eigen::Matrix<double, N, 1>>;

// Input `index` of the N, with derivative 1 by itself.
template <int N> AutoDiff<N> autoDiffInput(double value, int index) {
    return AutoDiff<N>(value, N, index);
}

namespace Eigen {

// Eigen raises an AutoDiffScalar to a plain power only; the formulas also
// raise to powers that depend on the parameters. Found by argument lookup.
// a^b = e^(b ln a) for a > 0.
template <typename A, typename B>
AutoDiffScalar<typename internal::remove_all<A>::type::PlainObject>
pow(const AutoDiffScalar<A>& a, const AutoDiffScalar<B>& b) {
    // One logarithm serves the value and the derivative by b.
    const double lnA = std::log(a.value());
    const double p = std::exp(b.value() * lnA);
    return {p,
            (a.derivatives() * (p * b.value() / a.value()) + b.derivatives() * (p * lnA)).eval()};
}
template <typename B>
AutoDiffScalar<typename internal::remove_all<B>::type::PlainObject>
pow(double a, const AutoDiffScalar<B>& b) {
    const double p = std::pow(a, b.value());
    return {p, (b.derivatives() * (p * std::log(a))).eval()};
}

} // namespace Eigen
