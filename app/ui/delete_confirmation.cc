/*
 * Runs a confirmed delete: open() shows the question, "Yes" starts the request, and its completion
 * either emits the deleted signal or shows a message bar. Two independent states steer it: dialog_
 * is set while the dialog is open, running_ while a request is under way. Closing the dialog
 * clears only the first, so a reopened dialog ignores "Yes" until the earlier request completes.
 */
#include "app/ui/delete_confirmation.h"

#include <gtkmm/label.h>

#include <utility>

#include "app/core/detail_texts.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {

DeleteConfirmation::DeleteConfirmation(Gtk::Widget& anchor, StartDelete startDelete)
    : anchor_(anchor), startDelete_(std::move(startDelete)) {}

DeleteConfirmation::~DeleteConfirmation() {
  // Disconnected by hand because the sigc::trackable base would do so only after the members are
  // destroyed. It also keeps the close() below from calling back into this object.
  completed_.disconnect();
  dialogClosed_.disconnect();
  // The dialog's buttons call into this object.
  if (dialog_)
    dialog_->close();
}

void DeleteConfirmation::open(const Glib::ustring& name) {
  if (dialog_)
    return;
  runtime::OverlayLayer* layer = runtime::OverlayLayer::of(anchor_);
  if (!layer)
    return;
  auto dialog = std::make_unique<runtime::Dialog>("Are You Sure?");
  auto* question = Gtk::make_managed<Gtk::Label>(deleteQuestion(name.raw()));
  question->set_xalign(0);
  question->set_line_wrap(true);
  question->set_max_width_chars(40);
  dialog->set_content(*question);
  dialog->add_button("Cancel");
  dialog->add_button("Yes", sigc::mem_fun(*this, &DeleteConfirmation::_onYes),
                     runtime::Dialog::AfterAction::stay_open);
  dialog_ = &layer->present(std::move(dialog));
  dialogClosed_ =
      dialog_->signal_closed().connect(sigc::mem_fun(*this, &DeleteConfirmation::_onDialogClosed));
}

void DeleteConfirmation::_onYes() {
  if (running_)
    return;
  running_ = startDelete_();
  completed_ =
      running_->signal_completed().connect(sigc::mem_fun(*this, &DeleteConfirmation::_onCompleted));
}

void DeleteConfirmation::_onCompleted() {
  completed_.disconnect();
  // Emptying running_ before reporting lets a later "Yes" start a new request, while the local
  // handle keeps this one's result available for the messages below.
  const Request<Nothing> done = std::exchange(running_, nullptr);
  switch (done->state()) {
    case RequestState::data:
      // Success does not close the dialog here; if it is still open when this object is destroyed,
      // the destructor closes it.
      deleted_.emit();
      return;
    case RequestState::message:
      if (auto* layer = runtime::OverlayLayer::of(anchor_))
        layer->show_message(done->result().message()->text, kMessageWidth);
      return;
    case RequestState::error:
      // Not foreseen by the protocol (a token never set, a broken secure
      // connection): still a failure the user must see, never a success.
      if (auto* layer = runtime::OverlayLayer::of(anchor_))
        layer->show_message("Error: " + done->result().error()->text, kMessageWidth);
      return;
    case RequestState::pending:
      return;
  }
}

void DeleteConfirmation::_onDialogClosed() {
  dialogClosed_.disconnect();
  dialog_ = nullptr;
}

}  // namespace kivo
