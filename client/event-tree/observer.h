// Observer and Observable: synchronous notification of the steps of a
// subject (the event tree tells the working and file-status trackers about
// every push, pop, done and redo).
//
// Observers are called in the order they were added, on the caller's
// thread, inside the operation that causes the notification, so whatever
// lock the subject's owner holds is held during Update: an observer must
// not call back into the subject's owner. Observers are borrowed and must
// outlive their registration.
#pragma once

#include <algorithm>
#include <list>

namespace LKEvent {

template <typename Subject, typename Notification, typename Argument>
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void Update(Subject* subject, Notification notification, const Argument& argument) = 0;
};

template <typename Subject, typename Notification, typename Argument>
class Observable {
 public:
  using ObserverType = Observer<Subject, Notification, Argument>;
  using ObserverList = std::list<ObserverType*>;

  virtual ~Observable() = default;

  // Appends `observer` (borrowed).
  void AddObserver(ObserverType* observer) { observers.push_back(observer); }
  // Removes every registration of `observer`.
  void RemoveObserver(ObserverType* observer) { observers.remove(observer); }

 protected:
  void NotifyObservers(Subject* subject, Notification notification, const Argument& argument) {
    for (ObserverType* observer : observers) observer->Update(subject, notification, argument);
  }

  ObserverList observers;
};

}  // namespace LKEvent
