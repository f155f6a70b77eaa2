#pragma once
// Counts the allocations a test makes on its own thread while armed, through
// a global operator new and delete over malloc and free that a test program
// links in with support/replaced/CountedNew.cpp.
namespace testsupport {

// The allocations of the thread that made it, counted from its construction
// while armed, between a Start and the next Stop; one lives at a time on a
// thread.
class CountedAllocations {
 public:
  CountedAllocations();
  ~CountedAllocations() { Stop(); }
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;

  void Start();
  void Stop();
  long Count() const;
};

}  // namespace testsupport
