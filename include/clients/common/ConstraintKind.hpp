#pragma once

namespace zorvic {
namespace client {

// Which constraints of a parameter an application runs. Relational constraints
// bound a value by another parameter's current value, so a whole set is
// constrained in two passes: every independent bound first, then the
// relational ones over values that are already bounded.
enum ConstraintKind : int { kAll = 0, kIndependent = 1, kRelational = 2 };

constexpr bool selects(ConstraintKind wanted, ConstraintKind constraint)
{
  return wanted == kAll || wanted == constraint;
}

} // namespace client
} // namespace zorvic
