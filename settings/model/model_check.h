// Whether a printer's device description files hold what their readers will
// ask for: the header fields, the record directory and every record the type
// indexes list. A file damaged where no size or version check looks (a byte
// flipped in an index, a cut or zeroed tail) is told here with what is wrong,
// so that it is named instead of a sheet failing without a reason.
#pragma once

#include <string>

#include "settings/model/device_model.h"

// Empty when both loaded files read whole; otherwise what is wrong, as
// "its paper record 3 (of 19) cannot be read" or "its second file's ...".
std::string FindModelDamage(ModelFile* primary, ModelFile* secondary);
// Checks a printer's model once a process per contents and logs damage as a
// warning that names the printer, the file and what is wrong: a sheet or a
// job that then fails on the model has its reason in the event log.
void NoteModelDamage(HANDLE printer, DeviceModel* model);
