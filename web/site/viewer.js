// The page around the viewer: picks and drops files, runs the viewer on
// them (a new instance of the program each time), shows its framebuffer on
// the canvas and its console lines below, hands it the keys, beeps, and
// downloads the print files F9 writes. Nothing is sent anywhere.
'use strict';

(() => {
  const Width = 640;
  const Height = 480;
  const Convertible = /\.(zma|frd|txt|csv)$/i;
  const PrintFile = /^LYRA\d{4}\.PRT$/i;
  const ClearScreen = '\x1b[H\x1b[2J';

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(Width, Height);
  const imageWords = new Uint32Array(image.data.buffer);
  const stage = document.getElementById('stage');
  const consoleBox = document.getElementById('console');
  const statusLine = document.getElementById('status');
  const picker = document.getElementById('files');
  const pngButton = document.getElementById('save-png');

  // What the tests and the curious can read: the state of the run and timings.
  const lyra = (window.lyra = {
    runs: 0,
    frames: 0,
    beeps: 0, // of the current run
    exitCode: null,
    waitingForKey: false, // the viewer waits for a key and has none
    firstFrameMs: null, // from navigation to the first picture of the first run
    keyTimings: [], // per key: ms from the key to its picture, and whether it beat the next frame
    downloads: [], // print file names, in order
  });

  // The program is compiled once; each run gets a fresh instance of it.
  const program = WebAssembly.compileStreaming(fetch('lyraplot.wasm')).catch(() =>
    fetch('lyraplot.wasm')
      .then((response) => response.arrayBuffer())
      .then((bytes) => WebAssembly.compile(bytes)),
  );

  let current = null; // the run the keys go to
  let shown = null; // the program whose screen the canvas shows
  const printNames = []; // print files downloaded so far: later runs number on from them

  function setState(state, text) {
    document.body.dataset.state = state;
    statusLine.textContent = text;
  }

  function consoleLine(text, isError) {
    // BEL is the console's beep, which the program also plays as a tone.
    text = text.replace(/\x07/g, '');
    // The console is cleared at every start already; clearing it again at
    // the program's start-up would wipe the notes of the conversions.
    text = text.split(ClearScreen).join('');
    const line = document.createElement('div');
    if (isError) line.className = 'error';
    line.textContent = text;
    consoleBox.appendChild(line);
    consoleBox.scrollTop = consoleBox.scrollHeight;
  }

  // The largest whole scale at which the screen fits the space it has.
  function fitScreen() {
    const scale = Math.max(
      1,
      Math.floor(Math.min(stage.clientWidth / Width, stage.clientHeight / Height)),
    );
    canvas.style.width = `${Width * scale}px`;
    canvas.style.height = `${Height * scale}px`;
  }
  window.addEventListener('resize', fitScreen);
  fitScreen();

  let audio = null;
  function beep() {
    lyra.beeps++;
    try {
      if (!audio) audio = new AudioContext();
      if (audio.state === 'suspended') audio.resume().catch(() => {});
      const tone = audio.createOscillator();
      const volume = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 880;
      volume.gain.value = 0.05;
      tone.connect(volume).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.1);
    } catch (error) {
      // No sound where the browser allows none.
    }
  }

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // One run of the viewer: the page's side of the front end's calls.
  class Run {
    constructor() {
      this.keys = []; // PC key bytes not yet taken
      this.wake = null; // ends the program's current key wait
      this.alive = true;
      this.module = null;
      this.pendingKey = null; // the key whose picture is still to come
      this.early = []; // keys pressed before the program was there
    }

    // The program turns the key into PC key bytes, as the window does, and
    // hands them to press; the keys it has no use for it leaves. It is
    // called directly: a ccall while the program waits would take over the
    // end of the program's own call.
    keyDown(key, shift) {
      if (!this.module) {
        this.early.push([key, shift]);
        return;
      }
      this.pressedKey = key; // fetched by the program
      this.module._PressPageKey(shift ? 1 : 0);
    }

    waitForKeys(timeoutMs) {
      this.collectPrintFiles();
      if (this.keys.length > 0 || timeoutMs <= 0) return Promise.resolve(this.takeKeys());
      lyra.waitingForKey = true;
      return new Promise((resolve) => {
        const timer = setTimeout(() => this.wake(), timeoutMs);
        // An abandoned run's wait never ends: its instance is dropped.
        this.wake = () => {
          clearTimeout(timer);
          this.wake = null;
          if (this.alive) resolve(this.takeKeys());
        };
      });
    }

    takeKeys() {
      const keys = this.keys;
      this.keys = [];
      return keys;
    }

    keep(bytes) {
      this.keys = Array.from(bytes).concat(this.keys);
    }

    press(bytes, time) {
      lyra.waitingForKey = false;
      this.keys.push(...bytes);
      // A key that changes nothing has no picture: the next key is timed anew.
      const timing = { key: bytes.join(','), toPictureMs: null, beforeNextFrame: null };
      this.pendingKey = { time, timing, frameSeen: false };
      lyra.keyTimings.push(timing);
      requestAnimationFrame(() => {
        if (this.pendingKey && this.pendingKey.timing === timing) this.pendingKey.frameSeen = true;
      });
      if (this.wake) this.wake();
    }

    present(pixels, palette) {
      // The canvas takes bytes R, G, B, A: as a little-endian word, ABGR.
      const words = new Uint32Array(16);
      palette.forEach((rgb, i) => {
        words[i] = 0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >>> 16) & 0xff);
      });
      for (let i = 0; i < Width * Height; i++) imageWords[i] = words[pixels[i] & 15];
      context.putImageData(image, 0, 0);
      shown = this.module;
      lyra.frames++;
      if (lyra.firstFrameMs === null) lyra.firstFrameMs = performance.now();
      if (this.pendingKey) {
        const { time, timing, frameSeen } = this.pendingKey;
        timing.toPictureMs = performance.now() - time;
        timing.beforeNextFrame = !frameSeen;
        this.pendingKey = null;
      }
      pngButton.disabled = false;
    }

    // The last screen stays, dimmed once the viewer has ended.
    closeScreen() {}

    beep() {
      beep();
    }

    // Print files the program has finished go to the browser's downloads.
    collectPrintFiles() {
      if (!this.module) return;
      const FS = this.module.FS;
      for (const name of FS.readdir('.')) {
        if (!PrintFile.test(name) || printNames.includes(name)) continue;
        const bytes = FS.readFile(name);
        if (bytes.length === 0) continue;
        printNames.push(name);
        lyra.downloads.push(name);
        download(name, bytes, 'application/octet-stream');
      }
    }

    ended(code) {
      if (!this.alive) return;
      this.collectPrintFiles();
      this.alive = false;
      lyra.exitCode = code;
      if (current === this) current = null;
      setState('ended', `The viewer has ended (exit status ${code}): pick files to start again.`);
    }
  }

  // Writes the picked files into the program's file system and names them
  // on its command line; measurement exports become .OCT files first.
  function placeFiles(module, files) {
    const FS = module.FS;
    const names = [];
    let folder = 0;
    const unused = (name) => {
      let path = name;
      while (FS.analyzePath(path).exists) path = `${++folder}/${name}`;
      const slash = path.lastIndexOf('/');
      if (slash > 0 && !FS.analyzePath(path.slice(0, slash)).exists) FS.mkdir(path.slice(0, slash));
      return path;
    };
    for (const file of files) {
      if (Convertible.test(file.name) && module._ConvertForPage) {
        const source = unused(file.name);
        FS.writeFile(source, file.bytes);
        const target = unused(file.name.replace(/\.[^.]*$/, '.OCT'));
        if (module.ccall('ConvertForPage', 'number', ['string', 'string'], [source, target])) {
          names.push(target);
        }
        FS.unlink(source);
      } else {
        const path = unused(file.name);
        FS.writeFile(path, file.bytes);
        names.push(path);
      }
    }
    return names;
  }

  async function start(files) {
    if (current) {
      current.alive = false;
      if (current.wake) current.wake();
    }
    const run = new Run();
    current = run;
    lyra.runs++;
    lyra.beeps = 0;
    lyra.exitCode = null;
    lyra.waitingForKey = false;
    consoleBox.textContent = '';
    // Keys are the viewer's now: Enter or Space must not press a button.
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    setState('running', files.map((file) => file.name).join(', '));
    let compiled;
    try {
      compiled = await program;
    } catch (error) {
      setState('ended', `The viewer could not be loaded (${error}): reload the page to try again.`);
      return;
    }
    const module = await LyraViewer({
      page: run,
      print: (text) => run.alive && consoleLine(text, false),
      printErr: (text) => run.alive && consoleLine(text, true),
      quit: (code, toThrow) => {
        run.ended(code);
        throw toThrow;
      },
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
        return {};
      },
    });
    if (!run.alive) return;
    run.module = module;
    for (const [key, shift] of run.early) run.keyDown(key, shift);
    const FS = module.FS;
    FS.mkdir('/work');
    FS.chdir('/work');
    for (const name of printNames) FS.writeFile(name, new Uint8Array(0));
    const names = placeFiles(module, files);
    try {
      await module.ccall('RunViewerOnPage', null, ['string'], [names.join('\n')], {
        async: true,
      });
    } catch (error) {
      // The program ends by exit, which the quit hook has heard of.
      if (!(error && error.name === 'ExitStatus')) {
        consoleLine(String(error), true);
        run.ended(-1);
      }
    }
  }

  async function readFiles(fileList) {
    const files = [];
    for (const file of fileList) {
      files.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    }
    return files;
  }

  picker.addEventListener('change', async () => {
    if (picker.files.length === 0) return;
    const files = await readFiles(picker.files);
    picker.value = '';
    start(files);
  });

  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  window.addEventListener('drop', async (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (event.dataTransfer.files.length > 0) start(await readFiles(event.dataTransfer.files));
  });

  // #open=A.OCT,B.OCT opens files of the page's own examples folder.
  async function openFromAddress() {
    const match = /^#open=(.+)$/.exec(location.hash);
    if (!match) return;
    const names = match[1].split(',').map(decodeURIComponent);
    const files = [];
    for (const name of names) {
      const response = await fetch(`examples/${encodeURIComponent(name)}`);
      if (!response.ok) continue;
      files.push({ name, bytes: new Uint8Array(await response.arrayBuffer()) });
    }
    if (files.length > 0) start(files);
  }
  window.addEventListener('hashchange', openFromAddress);
  openFromAddress();
  // The examples again, also when the address has them already.
  document.getElementById('examples').addEventListener('click', (event) => {
    event.preventDefault();
    history.replaceState(null, '', event.currentTarget.getAttribute('href'));
    openFromAddress();
  });

  // Keys whose browser actions (help, reload, caret browsing, menu bar,
  // scrolling) would get in the way of the viewer's.
  function isViewerKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    return /^F([1-9]|10)$/.test(event.key) || ['ArrowUp', 'ArrowDown', 'i', 'I'].includes(event.key);
  }

  window.addEventListener('keydown', (event) => {
    if (isViewerKey(event)) event.preventDefault();
    // With Ctrl, Alt or Meta a key is the browser's or the desktop's.
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (current && current.alive) current.keyDown(event.key, event.shiftKey);
  });

  // The screen as lyratool render writes it, by render's own encoder, from
  // the program that showed it last. The program writes it to a path of its
  // own and is called directly: a ccall while it waits for a key would take
  // over the end of the program's own call, and its exit would go unheard.
  function screenPng() {
    if (!shown) return null;
    const path = '/screen.png'; // where WriteScreenPng writes
    if (!shown._WriteScreenPng()) return null;
    const bytes = shown.FS.readFile(path);
    shown.FS.unlink(path);
    return new Blob([bytes], { type: 'image/png' });
  }
  lyra.screenPng = screenPng;

  pngButton.addEventListener('click', () => {
    const png = screenPng();
    if (png) download('LYRAPLOT.png', png, 'image/png');
  });
})();
