#pragma once

#include "ConstraintKind.hpp"
#include "ForEachIndex.hpp"
#include "ParameterDescriptorSet.hpp"
#include "ParameterLiterals.hpp"
#include "Result.hpp"

#include "data/ZorvicIndex.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zorvic {
namespace client {

// The default value of parameter N in the given table.
template <std::size_t N, typename Descriptors>
typename Descriptors::template ValueType<N> parameterDefault(const Descriptors& descriptors)
{
  return typename Descriptors::template ValueType<N>(descriptors.template get<N>().defaultValue);
}

// The current values of a client's parameters, one typed value per entry of
// its descriptor table. The set refers to that table, which must outlive it
// and every copy of it; building a set from a temporary table is refused.
//
// Copies are independent values that share buffer adaptors. Assignment takes
// over the source's table and keep-constrained flag and assigns every value,
// so a stored FFTParams keeps its change trackers.
template <typename DescriptorSetType>
class ParameterSet
{
public:
  using Descriptors = std::remove_const_t<DescriptorSetType>;

  static constexpr std::size_t count = Descriptors::count;

  // One result per parameter, indexed by parameter.
  using Results = std::array<Result, count>;

  template <std::size_t N>
  using ParamType = typename Descriptors::template ParamType<N>;
  template <std::size_t N>
  using ValueType = typename Descriptors::template ValueType<N>;

  explicit ParameterSet(const Descriptors& descriptors)
      : mDescriptors(descriptors), mValues(defaults(descriptors, Indices()))
  {}

  ParameterSet(const Descriptors&&) = delete;

  const Descriptors& descriptors() const { return mDescriptors.get(); }

  template <std::size_t N>
  ValueType<N>& get()
  {
    return std::get<N>(mValues);
  }

  template <std::size_t N>
  const ValueType<N>& get() const
  {
    return std::get<N>(mValues);
  }

  template <std::size_t N>
  const auto& constraints() const
  {
    return descriptors().template constraints<N>();
  }

  bool keepsConstrained() const { return mKeepConstrained; }

  // Stores a value for parameter N, through all its constraints while the set
  // is kept constrained. A given reportage is reset first, so it then holds
  // only this call's warnings.
  template <std::size_t N>
  void set(const ValueType<N>& value, Result* reportage = nullptr)
  {
    if (reportage != nullptr) reportage->reset();
    if (mKeepConstrained)
      get<N>() = constrain<N, kAll>(value, reportage);
    else
      get<N>() = value;
  }

  // A copy of value passed through the constraints of parameter N that Kind
  // selects, in declaration order. The stored value is left alone, apart from
  // the change trackers that the FFT settings constraint keeps in it.
  template <std::size_t N, ConstraintKind Kind>
  ValueType<N> constrain(ValueType<N> value, Result* reportage)
  {
    std::apply(
        [&](const auto&... constraint) {
          (applyConstraint<N, Kind>(constraint, value, reportage), ...);
        },
        constraints<N>());
    return value;
  }

  // Constrains every value: all independent bounds first, then the relational
  // limits over values that are already bounded. Each value is written back
  // before the next parameter is taken.
  Results constrainParameterValues()
  {
    Results results;
    constrainPass<kIndependent>(results, Indices());
    constrainPass<kRelational>(results, Indices());
    return results;
  }

  // Turning the flag on constrains everything once.
  Results keepConstrained(bool keep)
  {
    Results results;
    if (keep && !mKeepConstrained) results = constrainParameterValues();
    mKeepConstrained = keep;
    return results;
  }

  // Sets the fixed parameters, in parameter order, from the leading plain
  // arguments of a host object, then constrains every value. Each fixed
  // parameter takes up to its fixedSize arguments, starting from its current
  // value; parameters that are not fixed take none. read(atom, literal) turns
  // one host atom into one literal; consumed counts the arguments taken.
  template <typename Atom, typename ReadLiteral>
  Results setFixedParameterValues(index numArgs, const Atom* atoms, index& consumed,
                                  ReadLiteral&& read)
  {
    setFixedPass(numArgs, atoms, consumed, read, Indices());
    return constrainParameterValues();
  }

  // The same for a table without fixed parameters, which reads no argument.
  template <typename Atom>
  Results setFixedParameterValues(index numArgs, const Atom* atoms, index& consumed)
  {
    static_assert(!anyFixed(Indices()), "fixed parameters need a reader of host atoms");
    return setFixedParameterValues(numArgs, atoms, consumed, [](const Atom&, auto&) {});
  }

  // Calls Func<N>{}(value of N, args...) for N = 0, 1, ... in order.
  template <template <std::size_t> class Func, typename... Args>
  void forAll(Args&&... args)
  {
    forAllOfType<void, Func>(args...);
  }

  // The same, for the parameters of type ParamTypeToVisit only.
  template <typename ParamTypeToVisit, template <std::size_t> class Func, typename... Args>
  void forAllOfType(Args&&... args)
  {
    forEachIndex<count>([&](auto n) { visit<ParamTypeToVisit, Func, n>(args...); });
  }

private:
  using Indices = std::make_index_sequence<count>;

  template <std::size_t... Ns>
  static typename Descriptors::ValueTuple defaults(const Descriptors& descriptors,
                                                   std::index_sequence<Ns...>)
  {
    return typename Descriptors::ValueTuple(parameterDefault<Ns>(descriptors)...);
  }

  template <std::size_t... Ns>
  static constexpr bool anyFixed(std::index_sequence<Ns...>)
  {
    return (false || ... || Descriptors::template isFixed<Ns>);
  }

  template <std::size_t N, ConstraintKind Kind, typename Constraint>
  void applyConstraint(const Constraint& constraint, ValueType<N>& value, Result* reportage)
  {
    if constexpr (selects(Kind, Constraint::kind))
      constraint.template clamp<N>(value, mValues, descriptors(), reportage);
  }

  template <ConstraintKind Kind, std::size_t... Ns>
  void constrainPass(Results& results, std::index_sequence<Ns...>)
  {
    ((get<Ns>() = constrain<Ns, Kind>(get<Ns>(), &results[Ns])), ...);
  }

  template <typename Atom, typename ReadLiteral, std::size_t... Ns>
  void setFixedPass(index numArgs, const Atom* atoms, index& consumed, ReadLiteral& read,
                    std::index_sequence<Ns...>)
  {
    (setFixed<Ns>(numArgs, atoms, consumed, read), ...);
  }

  template <std::size_t N, typename Atom, typename ReadLiteral>
  void setFixed(index numArgs, const Atom* atoms, index& consumed, ReadLiteral& read)
  {
    if constexpr (Descriptors::template isFixed<N>)
    {
      if (consumed >= numArgs) return;
      auto literals = toLiterals<ParamType<N>>(get<N>());
      for (index i = 0; i < ParamType<N>::fixedSize && consumed < numArgs; ++i, ++consumed)
        read(atoms[consumed], literals[asUnsigned(i)]);
      set<N>(fromLiterals<ParamType<N>>(literals));
    }
  }

  template <typename OnlyType, template <std::size_t> class Func, std::size_t N, typename... Args>
  void visit(Args&... args)
  {
    if constexpr (std::is_void<OnlyType>::value || std::is_same<OnlyType, ParamType<N>>::value)
      Func<N>{}(get<N>(), args...);
  }

  std::reference_wrapper<const Descriptors> mDescriptors;
  bool                                      mKeepConstrained{false};
  typename Descriptors::ValueTuple          mValues;
};

} // namespace client
} // namespace zorvic
