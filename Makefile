# Two commands: `make run` and `make test`. Both install what is missing first.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
FILES ?=

# What the page's system font stacks resolve to: Liberation for Arial, Helvetica and Times New
# Roman metrics, DejaVu for the generic families and monospace.
FONT_PACKAGES := fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
DEBIAN_PACKAGES := build-essential cmake pkg-config libgtk-4-dev libwebkitgtk-6.0-dev libcpp-httplib-dev \
  nlohmann-json3-dev libbrotli-dev libgtest-dev libx11-dev hunspell-en-us libenchant-2-2 libglib2.0-dev-bin \
  librsvg2-common $(FONT_PACKAGES)
TEST_PACKAGES := xvfb xauth xdotool xclip x11-utils dbus dbus-x11 libglib2.0-bin chromium imagemagick curl iproute2 poppler-utils

# What the page is built from: tests, fixtures and test pages left out, so editing them rebuilds nothing.
UI_SOURCES := $(shell find ui -type f -not -name '*.test.ts' -not -name '*.test.tsx' -not -name '*.md' \
  -not -path 'ui/testing/*' 2>/dev/null) package.json vite.config.ts tsconfig.json

.PHONY: run test deps test-deps page host unit-tests sanitized-unit-tests sanitized-app-tests page-tests e2e-tests bench clean

run: deps host
	./$(BUILD)/tessel $(FILES)

test: deps test-deps host unit-tests sanitized-unit-tests sanitized-app-tests page-tests e2e-tests

# apt-get only for what is not installed yet; npm ci only when the lockfile changed.
define apt_install
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps: node_modules/.installed
	$(call apt_install,$(DEBIAN_PACKAGES))
	@command -v node >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm; }

test-deps:
	$(call apt_install,$(TEST_PACKAGES))

node_modules/.installed: package-lock.json
	@command -v npm >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm; }
	npm ci --no-audit --no-fund
	@touch $@

page: dist/index.html

# The page's view of the protocol table; the host's is written by CMake into the build.
ui/session/protocol-table.ts: protocol/page-protocol.json protocol/generate.mjs
	node protocol/generate.mjs --ts

dist/index.html: $(UI_SOURCES) ui/session/protocol-table.ts node_modules/.installed
	npx tsc --noEmit -p .
	npx vite build --logLevel warn

host: page
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

unit-tests: host
	cd $(BUILD) && ctest --output-on-failure
	npx vitest run --project unit

# The host's unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# of their own that compiles only what those tests need.
sanitized-unit-tests: page
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target tessel_lib_tests tessel_shell_tests
	cd $(ASAN_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure

# The app itself built the same way, driven by the whole-app tests of sessions and recovery: any
# sanitizer report on its standard error fails the test that ran it (e2e/harness/sanitizer-check.ts).
# Left out: the Save As test. GTK's file chooser leaves a 16 KiB GLib buffer behind at exit, whose
# recorded stack ends in g_malloc (GLib keeps no frame pointers), and a suppression that matched it
# would hide every leak of ours made through GLib as well.
SANITIZED_APP_TESTS ?= e2e/session.test.ts e2e/recovery.test.ts
SANITIZED_APP_LEFT_OUT ?= Ctrl\+Shift\+S
sanitized-app-tests: host
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target tessel
	TESSEL_EXECUTABLE=$(ASAN_BUILD)/tessel \
	  ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/e2e/harness/leak-suppressions.txt:print_suppressions=0 \
	  UBSAN_OPTIONS=suppressions=$(CURDIR)/e2e/harness/undefined-behaviour-suppressions.txt:print_stacktrace=1 \
	  npx vitest run --project e2e $(SANITIZED_APP_TESTS) -t '^(?!.*($(SANITIZED_APP_LEFT_OUT)))'

page-tests: host
	npx vitest run --project browser

e2e-tests: host
	npx vitest run --project e2e

bench: deps test-deps host
	bench/run

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) dist
