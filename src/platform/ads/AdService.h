#pragma once
// The advertising service as the game calls it: is an advert ready, show it.
//
// An advert covers the whole screen and counts as the application being away: the engine is
// paused when it opens and resumed when it closes (Engine::SetApplicationPaused), as a phone
// pauses an app while an advert is shown over it, so the game meets an advert in its pause
// handling. The providers here are our own: a house advert of the game (made by the game from
// its own tips, cars and tracks) and a test double. Nothing here talks to a network.
namespace mq::ads {

class AdService {
 public:
  virtual ~AdService() = default;
  virtual bool IsReady() const = 0;
  // Opens an advert; false (and nothing happens) when none is ready.
  virtual bool Show() = 0;
  virtual bool IsShowing() const = 0;

  // The service the game asks (none: no adverts). Not owned; whoever sets it clears it.
  static AdService* Current();
  static void SetCurrent(AdService* service);
};

// What every provider shares: the pause around an advert. A provider opens and closes its
// picture; Close() ends the advert and resumes the application.
class PausingAdService : public AdService {
 public:
  bool Show() final;
  void Close();
  bool IsShowing() const final { return showing; }
  int ShownCount() const { return shown; }

 protected:
  virtual void Open() = 0;
  virtual void Closed() {}

 private:
  bool showing = false;
  int shown = 0;
};

// A test double: ready while `ready` is set, shows nothing, closed by the test.
class FakeAdService : public PausingAdService {
 public:
  bool ready = true;
  bool IsReady() const override { return ready && !IsShowing(); }

 protected:
  void Open() override {}
};

}  // namespace mq::ads
