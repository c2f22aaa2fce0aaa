#pragma once
// OBSERVABLE and OBSERVER: every game object can be watched; each setter of watched state calls
// Notify, and screen elements attach observers to show live values. An attached observer holds one
// count on its subject, so a watched object lives at least as long as its observers stay attached.
// The observable does not count its observers.
//
// Observers may detach themselves or others, be deleted, or let the subject go from inside
// OnNotify: the notification pass keeps its place and ends cleanly.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>

#include "korvan_datatype/object_id.h"
#include "shared_kernel/ilist.h"
#include "shared_kernel/ref_counted.h"

class OBSERVER;

// A link of the observer list: a circular doubly linked list through the observable's head.
using OBSERVER_LINK = ILIST_NODE;

class OBSERVABLE : public virtual REF_COUNTED {
 public:
  OBSERVABLE() = default;
  OBSERVABLE(const OBSERVABLE&) = delete;
  OBSERVABLE& operator=(const OBSERVABLE&) = delete;
  ~OBSERVABLE() override;

  // Calls OnNotify of every attached observer, oldest first.
  virtual void Notify();
  // Moves the observer here (to the tail), counting this observable as its subject; then OnAttach.
  virtual void Attach(OBSERVER* observer);
  // Unlinks an observer attached here, gives back its count and calls its OnDetach.
  virtual void Detach(OBSERVER* observer);
  virtual void DetachAll();

  bool HasObservers() const { return head_.next != &head_; }
  int ObserverCount() const;

  // Gives back one count on an observable. The count of an observable that is part of a game
  // object goes back through the object's dictionary, so that the object never dies while its
  // dictionary entry remains; any other observable is deleted at zero.
  static void ReleaseCount(OBSERVABLE* observable);

 private:
  friend class OBSERVER;
  // One running Notify: where it goes on, and whether this observable died under it.
  struct NOTIFY_PASS {
    OBSERVER_LINK* next;
    NOTIFY_PASS* outer;
    uint64_t serial;
    bool ended;
  };
  void Unlink(OBSERVER* observer);
  void Append(OBSERVER* observer);

  OBSERVER_LINK head_;
  NOTIFY_PASS* passes_ = nullptr;
};

class OBSERVER : private OBSERVER_LINK {
 public:
  OBSERVER() = default;
  OBSERVER(const OBSERVER&) = delete;
  OBSERVER& operator=(const OBSERVER&) = delete;
  // Unlinks the observer and gives back its count, without OnDetach.
  virtual ~OBSERVER();

  virtual void OnAttach() {}
  virtual void OnNotify() {}
  virtual void OnDetach() {}

  // A different observable attaches this observer to it; an empty handle lets the subject go
  // without OnDetach; the same subject changes nothing.
  void SetSubject(REF_HANDLE<OBSERVABLE> subject);
  OBSERVABLE* GetSubject() const { return subject_; }
  bool IsAttached() const { return subject_ != nullptr; }

 private:
  friend class OBSERVABLE;
  // Unlinks and lets the subject go; answers whether there was one.
  bool Drop();

  OBSERVABLE* subject_ = nullptr;  // counted while set
  uint64_t notified_ = 0;          // the serial of the last pass that called OnNotify
};

// CommandBinding: the callback record through which the screens bind a member operation of an
// object to a deferred call. It is an observer, so a record attached to an observable (a set's
// changes, a game object) calls its operation on every notification -- when the operation takes
// no arguments. Invoke calls the operation directly, passing its arguments on unchanged; its
// template argument names the bound operation's signature (`Invoke<int(int, int)>(2, 3)`; plain
// `Invoke()` for a `void ()` operation). The operation is stored whole, so it can be one of a base
// reached through a virtual base. The record does not own its target.
class CommandBinding : public OBSERVER {
 public:
  CommandBinding() = default;
  template <typename T, typename R, typename... A>
  CommandBinding(T* target, R (T::*operation)(A...)) {
    Bind(target, operation);
  }
  ~CommandBinding() override { target_ = nullptr; }

  template <typename T, typename R, typename... A>
  void Bind(T* target, R (T::*operation)(A...)) {
    target_ = target;
    call_ = std::function<R(A...)>(
        [target, operation](A... args) -> R { return (target->*operation)(std::forward<A>(args)...); });
    notify_ = nullptr;
    if constexpr (sizeof...(A) == 0) notify_ = [target, operation] { (target->*operation)(); };
  }

  // Calls the bound operation when it has this signature; otherwise (or unbound) logs the
  // mismatch and answers a default result.
  template <typename SIGNATURE = void(), typename... ARGS>
  typename std::function<SIGNATURE>::result_type Invoke(ARGS&&... args) {
    using RESULT = typename std::function<SIGNATURE>::result_type;
    auto* call = std::any_cast<std::function<SIGNATURE>>(&call_);
    if (target_ && call) return (*call)(std::forward<ARGS>(args)...);
    ReportMismatch();
    if constexpr (!std::is_void_v<RESULT>) return RESULT{};
  }

  void OnNotify() override {
    if (target_ && notify_) notify_();
  }
  bool IsBound() const { return target_ != nullptr; }

 private:
  static void ReportMismatch();

  void* target_ = nullptr;
  std::any call_;                // std::function of the operation's own signature
  std::function<void()> notify_;  // set for an operation without arguments
};

// The observers of one screen element: two bindings that let two watched subjects drive the
// element's first two hooks, and one observer per watched game object, by id.
class CallbackList {
 public:
  CallbackList();
  CallbackList(const CallbackList&) = delete;
  CallbackList& operator=(const CallbackList&) = delete;
  virtual ~CallbackList();

  virtual void OnFirstChange() {}
  virtual void OnSecondChange() {}
  virtual void OnThirdChange() {}

  CommandBinding* FirstBinding() { return first_; }
  CommandBinding* SecondBinding() { return second_; }
  // The observers by watched object; the list owns them and deletes them with itself.
  std::map<KV_OBJECT_ID, OBSERVER*>& Observers() { return observers_; }

 private:
  CommandBinding* first_;
  CommandBinding* second_;
  std::map<KV_OBJECT_ID, OBSERVER*> observers_;
};
