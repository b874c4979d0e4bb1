#include "lib/picture_commands.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "lib/off_main_thread.h"
#include "lib/picture_files.h"
#include "lib/protocol.h"

namespace tessel {

void add_picture_commands(CommandRouter& router, Shell& shell, std::shared_ptr<const OpenedFiles> opened) {
  const auto background = std::make_shared<OffMainThread>(shell);
  // {document, name, data}: `data` is the picture as a data URL; the answer is the path to
  // write in the document, relative to its folder.
  router.add(protocol::command::save_picture,
             [background, opened](const nlohmann::json& json_args, const CallContext& context, Reply reply) {
               const Arguments args(context.command, json_args);
               const auto document = args.string("document");
               if (!document) return reply(document.failure());
               const auto name = args.string("name");
               if (!name) return reply(name.failure());
               const auto data = args.string("data");
               if (!data) return reply(data.failure());
               auto bytes = data_url_bytes(data.value());
               if (!bytes) return reply(bytes.failure());
               background->run_in_order<Outcome<std::string>>(
                   document.value(),
                   [opened, label = context.label, document = document.value(), name = name.value(),
                    bytes = std::move(bytes.value())]() -> Outcome<std::string> {
                     const OpenedFile file = opened->find(label, document);
                     const auto stored = store_picture(document, name, bytes, &file);
                     if (!stored) return stored.failure();
                     return nlohmann::json(stored.value()).dump();
                   },
                   std::move(reply));
             });
}

}  // namespace tessel
