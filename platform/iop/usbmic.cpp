// Host implementation of the USB microphone module (USBMIC): starting the
// module attaches the host's microphone (BRONDELS_MIC) that the speech kit
// reads.
#include "platform/host/Microphone.h"
#include "platform/iop/Modules.h"

namespace platform::iop {

void StartUsbMic() { MicrophoneStart(); }

} // namespace platform::iop
