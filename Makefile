# Two commands on a fresh Debian 12 machine:
#   make run   - installs what is missing, builds, starts the program on its default company
#   make test  - installs what is missing, builds, runs every test
BUILD ?= build
PROG ?= $(BUILD)/programa
JOBS ?= $(shell nproc)
PACKAGES = build-essential cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n \
  fonts-dejavu-core libsqlite3-dev libsqlitecpp-dev sqlite3 libxlsxwriter-dev zlib1g-dev \
  libminizip-dev libfreeimage-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openbox \
  xdotool libxcb1-dev bindfs imagemagick poppler-utils python3-openpyxl
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build program run test bench clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Instalando:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program folder: what the program expects in its current folder.
program: build
	mkdir -p $(PROG)
	cp -f $(BUILD)/talmero.mdb $(PROG)/talmero.mdb
	cp -f resources/talmero.png $(PROG)/talmero.png 2>/dev/null || true
	rm -rf $(PROG)/reportes && cp -r resources/reportes $(PROG)/reportes

run: program
	cd $(PROG) && $(CURDIR)/$(BUILD)/app/talmero $(ARGS)

# Every test twice: on a local disk, and as in a shared folder (rollback journal, file locks).
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD) && TALMERO_SHARED=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*; do [ -x $$b ] && echo "== $$b" && $$b; done

clean:
	rm -rf $(BUILD)
