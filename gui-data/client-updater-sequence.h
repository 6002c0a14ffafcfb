// The step sequence of the data upgrade: one step per release, each taking
// the stored data from release N to N+1 (see client-updater-step.h for
// the protocol every step follows), run in the order they were added.
// Each step's CheckVersion reads the stored release anew, so a step that
// has just recorded N+1 makes the next one run.
//
// Used by ClientUpdaterCore::Update on the start-up's upgrade thread; one
// sequence lives for one Run. Not thread-safe (one thread only). Log lines
// go to "client_updater_core".
#pragma once

#include <memory>
#include <vector>

// One step of the sequence: the upgrade of exactly one release.
class ClientSingleUpdater {
 public:
  // The answers of CheckVersion.
  static constexpr int kRunStep = 0;        // the stored release is the step's
  static constexpr int kSkipStep = 1;       // it is above: already done
  static constexpr int kStopSequence = 2;   // below, or unreadable: stop all

  virtual ~ClientSingleUpdater() = default;
  // Performs the step; false on failure (the stored release stays N).
  [[nodiscard]] virtual bool Update() = 0;
  // kRunStep, kSkipStep or kStopSequence for the release stored now.
  [[nodiscard]] virtual int CheckVersion() = 0;
};

class ClientUpdaterSequence {
 public:
  ClientUpdaterSequence();
  // Destroys the steps in the order they were added.
  ~ClientUpdaterSequence();
  ClientUpdaterSequence(const ClientUpdaterSequence&) = delete;
  ClientUpdaterSequence& operator=(const ClientUpdaterSequence&) = delete;

  // Appends `step`, which the sequence owns from now on (null is ignored).
  void Add(ClientSingleUpdater* step);

  // Asks each step in order: kStopSequence ends the run with false at
  // once, kSkipStep goes on, kRunStep runs the step and a failure ends the
  // run with false. True when every step was skipped or succeeded (also
  // for an empty sequence). Nothing is retried.
  [[nodiscard]] bool Run();

 private:
  std::vector<std::unique_ptr<ClientSingleUpdater>> steps_;
};
