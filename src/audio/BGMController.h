#pragma once
// BGMController: the background music. The initial piece plays first; after it, pieces are picked
// at random from `clips` (the same one may come twice), each followed by 0.5 s of quiet. The
// music never stops by itself.
//
// The source must not loop (it is set not to). When the scene leaves `audioSource` empty, one is
// added on this object, 2D, routed through the mixer's music group; when `initialClip` and
// `clips` are both still empty when the music starts, the game's synthesised pieces are taken.
//
// Of pieces that are made when needed (the synthesised ones), only the one playing and the next
// one are kept in memory: the next is chosen when a piece starts and made while it plays, and the
// one before is let go. On a silent output no piece is made at all; the music keeps its timing
// (each piece's length, then the pause) all the same.
#include <cstdint>
#include <random>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioComponents.h"
#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"

namespace mirquenta {

class BGMController : public mq::Component {
 public:
  static constexpr float GapSeconds = 0.5f;

  mq::Ref<mq::AudioSource> audioSource;
  std::vector<mq::AudioClipPtr> clips;
  mq::AudioClipPtr initialClip;

  // The game's own music: the initial piece and the set for random play (rendered on first use).
  static mq::AudioClipPtr DefaultInitialClip();
  static const std::vector<mq::AudioClipPtr>& DefaultClips();

  void Awake() override;

  // Starts the music: the initial piece, then random play.
  void Initialize() { PlayInitialClip(); }
  void PlayInitialClip();
  void PlayClipOnRandom();

  // Seeds the random choice (tests).
  void SetSeed(std::uint32_t seed) { random.seed(seed); }
  // The piece put on the source most recently (nullptr before the first).
  const mq::AudioClipPtr& CurrentClip() const { return currentClip; }
  // The piece chosen to come after it (nullptr before the first is chosen).
  const mq::AudioClipPtr& NextClip() const { return nextClip; }

 private:
  void EnsureSource();
  void EnsureClips();
  void PlayOnSource(const mq::AudioClipPtr& clip);
  // Starts making a piece that is to play soon.
  static void Upcoming(const mq::AudioClipPtr& clip);
  mq::AudioClipPtr PickRandom();
  static bool NeedsWait(const mq::AudioClipPtr& clip);
  static mq::WaitUntil WhenReady(const mq::AudioClipPtr& clip);
  mq::Co CoPlayInitialClip();
  mq::Co CoPlayClipOnRandom();

  std::mt19937 random{std::random_device{}()};
  mq::AudioClipPtr currentClip;
  mq::AudioClipPtr nextClip;
  bool warnedEmpty = false;
};

}  // namespace mirquenta
