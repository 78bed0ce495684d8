// Symbols and atoms: pure value operations, callable from any thread.

#include "Core.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>

namespace {

// Interns text as symbols, reads and writes atoms, and parses text into atom lists. All symbols
// come from one process-wide table behind its own mutex, so equal text gives the same pointer and
// symbols can be compared by address. The getters and setters touch just the atom they are given,
// while atom_alloc_array enters the host through a HostCall and records its array there.
// parseAtoms splits text at blanks and quotes and lets readWord choose integer, float or symbol
// for each unquoted word.
class SymbolTable
{
public:
  t_symbol* intern(const char* text)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    auto [it, added] = mSymbols.try_emplace(text);
    // The name points into the map's own key, so it lives as long as the entry. A repeated name
    // leaves the existing entry, including its s_thing, as it was.
    if (added) it->second.s_name = const_cast<char*>(it->first.c_str());
    return &it->second;
  }

private:
  std::mutex mMutex;
  // Nodes never move, so names and symbols keep their addresses.
  std::unordered_map<std::string, t_symbol> mSymbols;
};

SymbolTable& symbols()
{
  // Symbols live as long as the process, as in the host.
  static SymbolTable* table = new SymbolTable;
  return *table;
}

t_atom_long truncateToLong(double value)
{
  if (std::isnan(value)) return 0;
  // Casting an out-of-range double is undefined, so it saturates instead. The largest 64-bit
  // integer has no exact double, hence >= at the top; -2^63 does fit and is cast. 1e19 gives the
  // maximum, -2.7 gives -2.
  constexpr double limit = 9223372036854775808.0; // 2^63
  if (value >= limit) return std::numeric_limits<t_atom_long>::max();
  if (value < -limit) return std::numeric_limits<t_atom_long>::min();
  return static_cast<t_atom_long>(value);
}

// "-.5" and "3" pass, while "-", "." and "inf" do not, which keeps strtod from turning words like
// "inf" or "nan" into numbers.
bool startsLikeNumber(const std::string& word)
{
  std::size_t i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  if (i < word.size() && word[i] == '.') ++i;
  return i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]));
}

bool allDigitsAfterSign(const std::string& word)
{
  std::size_t i = (word[0] == '+' || word[0] == '-') ? 1 : 0;
  for (; i < word.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

standin::Atom readWord(const std::string& word)
{
  // An x is ruled out because strtod would read "0x10" as hexadecimal.
  if (!startsLikeNumber(word) || word.find_first_of("xX") != std::string::npos)
    return standin::Atom(word);
  if (allDigitsAfterSign(word))
  {
    errno = 0;
    long long value = std::strtoll(word.c_str(), nullptr, 10);
    // An integer too large for long long sets errno and is read as a float below:
    // "99999999999999999999" becomes 1e20.
    if (errno == 0) return standin::Atom(static_cast<t_atom_long>(value));
  }
  errno = 0;
  char*  end = nullptr;
  double value = std::strtod(word.c_str(), &end);
  // Leftover text or a range error makes the word a symbol, as with "1.5abc" or "1e999".
  if (*end == '\0' && errno == 0) return standin::Atom(value);
  return standin::Atom(word);
}

} // namespace

extern "C" {

t_symbol* gensym(const char* s) { return symbols().intern(s ? s : ""); }

t_symbol* gensym_tr(const char* s) { return gensym(s); }

t_atom_long atom_getlong(const t_atom* a)
{
  if (!a) return 0;
  if (a->a_type == A_LONG) return a->a_w.w_long;
  if (a->a_type == A_FLOAT) return truncateToLong(a->a_w.w_float);
  return 0;
}

t_atom_float atom_getfloat(const t_atom* a)
{
  if (!a) return 0.0;
  if (a->a_type == A_FLOAT) return a->a_w.w_float;
  if (a->a_type == A_LONG) return static_cast<t_atom_float>(a->a_w.w_long);
  return 0.0;
}

t_symbol* atom_getsym(const t_atom* a)
{
  if (a && a->a_type == A_SYM) return a->a_w.w_sym;
  return gensym("");
}

t_max_err atom_setlong(t_atom* a, t_atom_long b)
{
  if (!a) return MAX_ERR_INVALID_PTR;
  a->a_type = A_LONG;
  a->a_w.w_long = b;
  return MAX_ERR_NONE;
}

t_max_err atom_setfloat(t_atom* a, double b)
{
  if (!a) return MAX_ERR_INVALID_PTR;
  a->a_type = A_FLOAT;
  a->a_w.w_float = b;
  return MAX_ERR_NONE;
}

t_max_err atom_setsym(t_atom* a, t_symbol* b)
{
  if (!a) return MAX_ERR_INVALID_PTR;
  a->a_type = A_SYM;
  a->a_w.w_sym = b;
  return MAX_ERR_NONE;
}

t_max_err atom_alloc_array(long minsize, long* ac, t_atom** av, char* alloc)
{
  using namespace standin::detail;
  HostCall call("atom_alloc_array");
  if (alloc) *alloc = 0;
  if (!call.active()) return MAX_ERR_GENERIC;
  if (!ac || !av || minsize < 0) return MAX_ERR_INVALID_PTR;
  // A caller's own array is used if large enough and is never grown; alloc stays 0, telling the
  // caller that nothing was allocated.
  if (*av && *ac > 0) return *ac >= minsize ? MAX_ERR_NONE : MAX_ERR_GENERIC;
  t_atom* array = new t_atom[static_cast<std::size_t>(minsize) + 1](); // never zero-sized
  call.host().atomArrays.insert(array);
  *av = array;
  *ac = minsize;
  if (alloc) *alloc = 1;
  return MAX_ERR_NONE;
}

} // extern "C"

namespace standin {

Atoms parseAtoms(const std::string& text)
{
  Atoms             atoms;
  std::size_t       i = 0;
  const std::size_t n = text.size();
  auto              blank = [&](std::size_t k) {
    return std::isspace(static_cast<unsigned char>(text[k])) != 0;
  };
  while (i < n)
  {
    if (blank(i))
    {
      ++i;
      continue;
    }
    if (text[i] == '"')
    {
      std::size_t close = text.find('"', i + 1);
      // An unclosed quote runs to the end of the text. Quoted text is a symbol even when it looks
      // like a number.
      if (close == std::string::npos) close = n;
      atoms.emplace_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    std::size_t start = i;
    while (i < n && !blank(i)) ++i;
    atoms.push_back(readWord(text.substr(start, i - start)));
  }
  return atoms;
}

} // namespace standin
