// A reference for the inspection benchmark: the start and end of a C++
// program built as Orvane's are (the C++ library loaded, its streams set
// up), printing one line and doing nothing else.
#include <iostream>

int main() {
  std::cout << "nothing to inspect\n";
  return 0;
}
