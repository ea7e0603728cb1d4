// Portable pieces of the card upload: the multipart body and the error text.
#pragma once
