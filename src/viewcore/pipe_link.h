// The remote-control pipe of a view, as the view holds it: made once, stopped by the most derived
// destructor (its requests reach the view's operations) and deleted with the view. The pipe
// server implements it, so that the view base needs nothing else of the pipes.
#pragma once

namespace zyra {

class pipe_link {
 public:
  virtual ~pipe_link() = default;
  // Ends the server's thread and waits for it.
  virtual void stop() = 0;
};

}  // namespace zyra
