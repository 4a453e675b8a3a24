#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/label.h>

#include <optional>

#include "app/core/form_checks.h"
#include "app/core/records.h"
#include "app/pages/form_screen.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/text_field.h"

namespace kivo {

// The administrator's form for a new business (`inputBusiness` absent) or an
// existing one. The fields write into a working copy of the business, some on
// every change (the header follows them) and the contact name and notes only at
// a Save whose checks pass; the checks run only at Save. A saved business lands
// on a fresh home screen on the businesses page.
class CreateEditBusiness : public FormScreen {
 public:
  static constexpr std::size_t kMaxNameLength = 30;
  static constexpr std::size_t kMaxDescriptionLength = 500;
  static constexpr std::size_t kMaxNotesLength = 300;

  explicit CreateEditBusiness(std::optional<Business> inputBusiness, FormServices services);

  [[nodiscard]] const Business& workingCopy() const { return business_; }
  [[nodiscard]] const std::optional<Glib::ustring>& typeErrorText() const { return typeError_; }

  [[nodiscard]] runtime::TextField& nameField() { return _nameController; }
  [[nodiscard]] runtime::TextField& descriptionField() { return _descriptionController; }
  [[nodiscard]] runtime::TextField& websiteField() { return _websiteController; }
  [[nodiscard]] runtime::Dropdown& typePicker() { return typePicker_; }
  [[nodiscard]] runtime::TextField& contactNameField() { return _contactNameController; }
  [[nodiscard]] runtime::TextField& contactPhoneField() { return _contactPhoneController; }
  [[nodiscard]] runtime::TextField& contactEmailField() { return _contactEmailController; }
  [[nodiscard]] runtime::TextField& locationNameField() { return _locationNameController; }
  [[nodiscard]] runtime::TextField& locationAddressField() { return _locationAddressController; }
  [[nodiscard]] runtime::TextField& notesField() { return _notesController; }

 private:
  void _save() override;
  void _saveBusiness();
  // Runs every field's check and shows its message; true when all passed.
  // Shows each field's message; whether every field passed.
  bool _showFieldMessages(const form_checks::BusinessFormMessages& messages);
  void _connectFields();
  void _redraw();

  std::optional<Business> inputBusiness_;
  Business business_;
  std::optional<Glib::ustring> typeError_;

  runtime::TextField _nameController{"Business Name (required)"};
  runtime::TextField _descriptionController{"Business Description (required)",
                                            runtime::TextField::Lines::several};
  runtime::TextField _websiteController{"Website"};
  runtime::Dropdown typePicker_{"Business Type"};
  runtime::TextField _contactNameController{"Contact Information Name (required)"};
  runtime::TextField _contactPhoneController{"Contact Phone #"};
  runtime::TextField _contactEmailController{"Contact Email"};
  runtime::TextField _locationNameController{"Location Name (required)"};
  runtime::TextField _locationAddressController{"Location Address (required)"};
  runtime::TextField _notesController{"Other Notes", runtime::TextField::Lines::several};
  Gtk::Label& subtitle_;
};

}  // namespace kivo
