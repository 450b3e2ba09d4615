// Answers the question a push to all asks first ("确认推送"), as a test or a
// benchmark wants it answered: as soon as the dialog shows, on the next turn
// of its event loop. The newest confirmer alive answers; an older one waits
// until it is gone.
//
//   test::PushConfirmer confirmer;                   // every push goes
//   test::PushConfirmer look([](QDialog& d) { ... }); // this test's answer
#pragma once

#include <QObject>
#include <functional>

class QDialog;

namespace tplpush::test {

class PushConfirmer : public QObject {
 public:
  // Clicks "推送(&Y)", or "取消" when pushing is not possible.
  PushConfirmer();
  // Hands the dialog to `answer`, which closes it or leaves it open.
  explicit PushConfirmer(std::function<void(QDialog&)> answer);
  ~PushConfirmer() override;
  PushConfirmer(const PushConfirmer&) = delete;
  PushConfirmer& operator=(const PushConfirmer&) = delete;

  // How often the question was asked while this confirmer answered.
  int asked() const { return asked_; }

  // The default answer.
  static void Push(QDialog& dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(QDialog&)> answer_;
  PushConfirmer* previous_;
  int asked_ = 0;
};

}  // namespace tplpush::test
