#pragma once
// OBSERVABLE and OBSERVER: every game object can be watched; each setter of watched state calls
// Notify, and screen elements attach observers to show live values. An attached observer holds one
// count on its subject, so a watched object lives at least as long as its observers stay attached.
// The observable does not count its observers.
//
// Observers may detach themselves or others, be deleted, or let the subject go from inside
// OnNotify: the notification pass keeps its place and ends cleanly.
#include <cstdint>
#include <functional>
#include <map>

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

// An observer whose notification calls a member operation on a target object.
class CommandBinding : public OBSERVER {
 public:
  CommandBinding() = default;
  template <typename T>
  CommandBinding(T* target, void (T::*operation)()) {
    Bind(target, operation);
  }
  ~CommandBinding() override { target_ = nullptr; }

  template <typename T>
  void Bind(T* target, void (T::*operation)()) {
    target_ = target;
    call_ = [target, operation] { (target->*operation)(); };
  }
  void OnNotify() override {
    if (target_ && call_) call_();
  }

 private:
  void* target_ = nullptr;
  std::function<void()> call_;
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
