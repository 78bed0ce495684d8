#pragma once

#include "MaxAPI.hpp"
#include "MaxAttributeConversion.hpp"
#include "MaxBufferAdaptor.hpp"
#include "MaxFieldAttribute.hpp"
#include "MaxMethod.hpp"
#include "NRTMaxMixin.hpp"

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/ClientParameters.hpp"
#include "clients/common/ClientWrapper.hpp"
#include "clients/common/ParameterLiterals.hpp"
#include "clients/common/ParameterTypes.hpp"
#include "clients/common/Result.hpp"
#include "clients/common/ZorvicNRTClientWrapper.hpp"
#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace zorvic {
namespace client {

// A copy of text with every character lower-cased (taken as an unsigned
// byte): the attribute name of a parameter.
inline std::string lowercase(const std::string& text)
{
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The host's signal-object header, which a Max object holds first so that a
// pointer to the object is the host's object pointer. The host set it up in
// object_alloc; construction leaves it untouched.
struct MaxObjectHeader
{
  t_pxobject mObject;
};

// The Max object over a non-real-time client: one instance per box. Every
// client parameter is an attribute, named by its key in lower case; the
// request side (bang, cancel, the modes and the poll) is NRTMaxMixin.
template <typename Client>
class ZorvicMaxWrapper : public MaxObjectHeader,
                         public NRTMaxMixin<Client, ZorvicMaxWrapper<Client>>
{
  using Mixin = NRTMaxMixin<Client, ZorvicMaxWrapper>;
  friend Mixin;

public:
  using ParamSetType = ParameterSetOf<Client>;
  using Runner = NRTJobRunner<Client>;

  // The process-wide class: stored when given one, returned either way.
  static t_class* getClass(t_class* c)
  {
    static t_class* stored = nullptr;
    if (c != nullptr) stored = c;
    return stored;
  }

  // Builds the class with its messages and attributes and registers it among
  // the box classes.
  static void makeClass(const char* className)
  {
    const auto parameters = ClientWrapper<Client>::getParameterDescriptors();
    using Messages = decltype(ClientWrapper<Client>::getMessageDescriptors());
    static_assert(Messages::count == 0, "client messages are not served by this object");

    t_class* c =
        getClass(class_new(className, asMethod(&create), asMethod(&destroy),
                           static_cast<long>(sizeof(ZorvicMaxWrapper)), nullptr, A_GIMME, 0));
    Mixin::registerRequests(c);
    class_addmethod(c, asMethod(&notify), "notify", A_CANT, 0);
    class_addmethod(c, asMethod(&object_obex_dumpout), "dumpout", A_CANT, 0);
    class_addmethod(c, asMethod(&reset), "reset", 0);
    class_addmethod(c, asMethod(&version), "version", 0);
    LongFieldAttribute<ZorvicMaxWrapper, &ZorvicMaxWrapper::mWarnings>::add(
        c, "warnings", ZORVIC_FIELD_OFFSET(ZorvicMaxWrapper, mWarnings), 1.0, "onoff",
        "Report Warnings");
    parameters.template forAll<AddParameterAttribute>(c);
    class_dumpout_wrap(c);
    class_register(gensym("box"), c);
  }

  // The class's new routine.
  static void* create(t_symbol*, long argc, t_atom* argv)
  {
    static_assert(ZORVIC_FIELD_OFFSET(ZorvicMaxWrapper, mObject) == 0,
                  "the host's header comes first");
    void* storage = object_alloc(getClass(nullptr));
    if (storage == nullptr) return nullptr;
    auto* x = new (storage) ZorvicMaxWrapper(argc, argv);
    if (attr_args_offset(boxCount(argc), argv) > 0)
      object_warn(x->hostObject(), "Too many arguments. Got %d, expect at most %d",
                  static_cast<int>(argc), 0);
    return x;
  }

  // The class's free routine. The storage stays the host's. A running worker
  // job is cancelled and abandoned, never waited for; a handler running on
  // the other thread is.
  static void destroy(ZorvicMaxWrapper* x)
  {
    // The anchor keeps the locks beyond the object's end.
    const std::shared_ptr<typename Mixin::Anchor> anchor = x->mAnchor;
    std::lock_guard<std::recursive_mutex>         processing(anchor->processing());
    std::lock_guard<std::recursive_mutex>         state(anchor->state());
    x->~ZorvicMaxWrapper();
  }

  // Restores the values the object had at the end of its creation.
  static void reset(ZorvicMaxWrapper* x)
  {
    std::lock_guard<std::recursive_mutex> lock(x->stateLock());
    x->mParams = x->mParamSnapshot;
    ClientWrapper<Client>::getParameterDescriptors().template forAll<TouchAttribute>(
        x->hostObject());
  }

  static void version(ZorvicMaxWrapper* x)
  {
    object_post(x->hostObject(), "Tembrel Toolkit, version %s", "1.0.0-RC1");
  }

  // Buffer notifications from the host, passed to the buffer parameters,
  // which act only on those from their own buffer.
  static t_max_err notify(ZorvicMaxWrapper* x, t_symbol* s, t_symbol* msg, void* sender, void* data)
  {
    std::lock_guard<std::recursive_mutex> lock(x->stateLock());
    x->mParams.template forAll<NotifyBuffer>(s, msg, sender, data);
    return MAX_ERR_NONE;
  }

  // The setter of parameter N: its default's literals, overwritten by as many
  // atoms as there are (up to its size), stored through its constraints once
  // creation has switched them on.
  template <std::size_t N>
  static t_max_err setAttribute(ZorvicMaxWrapper* x, t_object*, long ac, t_atom* av)
  {
    using Type = typename ParamSetType::template ParamType<N>;
    using Literal = typename Type::LiteralType;
    std::lock_guard<std::recursive_mutex> lock(x->stateLock());

    auto literals = toLiterals<Type>(parameterDefault<Client, N>());
    for (index i = 0; i < Type::fixedSize && i < static_cast<index>(ac); ++i)
      literals[asUnsigned(i)] = fromAtom<Literal>(x->hostObject(), av[i]);

    Result result;
    x->mParams.template set<N>(fromLiterals<Type>(literals), x->mWarnings ? &result : nullptr);
    x->printResult(result, false);
    // Hosts re-read "latency" after any parameter change; this object has none, so it never moves.
    object_attr_touch(x->hostObject(), gensym("latency"));
    return MAX_ERR_NONE;
  }

  // The getter of parameter N: the stored value's literals.
  template <std::size_t N>
  static t_max_err getAttribute(ZorvicMaxWrapper* x, t_object*, long* ac, t_atom** av)
  {
    using Type = typename ParamSetType::template ParamType<N>;
    std::lock_guard<std::recursive_mutex> lock(x->stateLock());

    const long      size = static_cast<long>(Type::fixedSize);
    char            allocated = 0;
    const t_max_err err = atom_alloc_array(size, ac, av, &allocated);
    if (err != MAX_ERR_NONE) return err;
    if (*av == nullptr) return MAX_ERR_OUT_OF_MEM;
    *ac = size;
    const auto literals = toLiterals<Type>(x->mParams.template get<N>());
    for (index i = 0; i < Type::fixedSize; ++i) toAtom((*av)[i], literals[asUnsigned(i)]);
    return MAX_ERR_NONE;
  }

private:
  ZorvicMaxWrapper(long argc, t_atom* argv)
      : Mixin(this), mParams(persistentParameterDescriptors<Client>()),
        mParamSnapshot(persistentParameterDescriptors<Client>()),
        mClient(applyBoxArguments(argc, argv))
  {
    if (mClient.audioChannelsIn() > 0)
    {
      ZORVIC_ASSERT(mClient.audioChannelsIn() <= (std::numeric_limits<long>::max)());
      z_dsp_setup(&mObject, static_cast<long>(mClient.audioChannelsIn()));
      mObject.z_misc = Z_NO_INPLACE;
    }

    for (; !mMessages.empty(); mMessages.pop_front()) printResult(mMessages.front(), true);

    const auto results = mParams.keepConstrained(true);
    mParamSnapshot = mParams;
    for (const Result& r : results) printResult(r, false);

    t_object* dumpout = static_cast<t_object*>(outlet_new(hostObject(), nullptr));
    object_obex_store(hostObject(), gensym("dumpout"), dumpout);
    mProgressOutlet = floatout(hostObject());
    mBangOutlet = bangout(hostObject());
    if (mClient.controlChannelsOut() > 0) mListOutlet = listout(hostObject());
    for (index i = 0; i < mClient.audioChannelsOut(); ++i) outlet_new(hostObject(), "signal");
  }

  ZorvicMaxWrapper(const ZorvicMaxWrapper&) = delete;
  ZorvicMaxWrapper& operator=(const ZorvicMaxWrapper&) = delete;

  t_object* hostObject() { return &mObject.z_ob; }

  static short boxCount(long argc)
  {
    return static_cast<short>(std::min<long>(argc, std::numeric_limits<short>::max()));
  }

  // The box's leading plain arguments go to the fixed parameters (this client
  // has none, so they set nothing); then every attribute argument is set
  // through its attribute, unconstrained while creation runs.
  ParamSetType& applyBoxArguments(long argc, t_atom* argv)
  {
    const index plain = static_cast<index>(attr_args_offset(boxCount(argc), argv));
    if (plain > 0)
    {
      index      consumed = 0;
      const auto results = mParams.setFixedParameterValues(
          plain, argv, consumed, [this](const t_atom& atom, auto& literal) {
            literal = fromAtom<std::decay_t<decltype(literal)>>(hostObject(), atom);
          });
      mMessages.insert(mMessages.end(), results.begin(), results.end());
    }
    attr_args_process(hostObject(), boxCount(argc), argv);
    return mParams;
  }

  // Warnings only when forced or while "warnings" is on; errors always.
  void printResult(const Result& r, bool force)
  {
    switch (r.status())
    {
    case Result::kWarning:
      if (force || mWarnings != 0) object_warn(hostObject(), "%s", r.message().c_str());
      break;
    case Result::kError: object_error(hostObject(), "%s", r.message().c_str()); break;
    case Result::kOk:
    case Result::kCancelled: break;
    }
  }

  // Registration of parameter N as an attribute: name, type, label and, for
  // an enumeration, its menu.
  template <std::size_t N>
  struct AddParameterAttribute
  {
    template <typename Type>
    void operator()(const Type& descriptor, t_class* c) const
    {
      const std::string name = lowercase(descriptor.name);
      class_addattr(c, attribute_new(name.c_str(), gensym(maxAttributeType<Type>()), 0,
                                     asMethod(&getAttribute<N>), asMethod(&setAttribute<N>)));
      class_attr_addattr_format(c, name.c_str(), "label", gensym("symbol"), 0, "s",
                                gensym_tr(descriptor.displayName));
      decorateAttribute(descriptor, name, c);
    }

    template <typename Type>
    static void decorateAttribute(const Type&, const std::string&, t_class*)
    {}

    // Each option quoted and followed by a blank, so the menu index is the
    // parameter's value.
    static void decorateAttribute(const EnumT& descriptor, const std::string& name, t_class* c)
    {
      class_attr_addattr_parse(c, name.c_str(), "style", gensym("symbol"), 0, "enum");
      class_attr_addattr_parse(c, name.c_str(), "style", gensym("symbol"), 0, "enumindex");
      std::string menu;
      for (index i = 0; i < descriptor.numOptions; ++i)
        menu.append("\"").append(descriptor.strings[asUnsigned(i)]).append("\" ");
      class_attr_addattr_parse(c, name.c_str(), "enumvals", gensym("atom"), 0, menu.c_str());
    }
  };

  template <std::size_t N>
  struct TouchAttribute
  {
    template <typename Type>
    void operator()(const Type& descriptor, t_object* x) const
    {
      object_attr_touch(x, gensym(lowercase(descriptor.name).c_str()));
    }
  };

  template <std::size_t N>
  struct NotifyBuffer
  {
    void operator()(const std::shared_ptr<const BufferAdaptor>& adaptor, t_symbol* s, t_symbol* msg,
                    void* sender, void* data) const
    {
      // Made by the attribute as a MaxBufferAdaptor that is not constant.
      if (adaptor)
        const_cast<MaxBufferAdaptor&>(static_cast<const MaxBufferAdaptor&>(*adaptor))
            .notify(s, msg, sender, data);
    }

    void operator()(const std::shared_ptr<BufferAdaptor>& adaptor, t_symbol* s, t_symbol* msg,
                    void* sender, void* data) const
    {
      if (adaptor) static_cast<MaxBufferAdaptor&>(*adaptor).notify(s, msg, sender, data);
    }

    template <typename Value>
    void operator()(const Value&, t_symbol*, t_symbol*, void*, void*) const
    {}
  };

  std::deque<Result> mMessages; // of the box arguments, printed before creation ends
  void*              mBangOutlet{nullptr};
  void*              mListOutlet{nullptr};
  void*              mProgressOutlet{nullptr};
  std::int32_t       mWarnings{0};
  ParamSetType       mParams;
  ParamSetType       mParamSnapshot;
  Runner             mClient; // the job runner, which holds the client itself
};

} // namespace client
} // namespace zorvic
