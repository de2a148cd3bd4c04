/**
 * The UI's floors: screens -> transcription -> documents -> core. An import may run down a floor or
 * stay on its own, never up, and no set of modules may import itself round in a circle.
 */
const floor = (name) => `^ui/${name}/`;
const upward = (from, to) => ({
  name: `${from}-not-up-to-${to}`,
  comment: `ui/${from} lies below ui/${to}: it is imported by it, never the other way round`,
  severity: 'error',
  from: { path: floor(from) },
  to: { path: floor(to) },
});

module.exports = {
  forbidden: [
    upward('core', 'documents'),
    upward('core', 'transcription'),
    upward('core', 'screens'),
    upward('documents', 'transcription'),
    upward('documents', 'screens'),
    upward('transcription', 'screens'),
    {
      name: 'no-cycle',
      comment: 'modules that import each other round in a circle cannot be read or tested one at a time',
      severity: 'error',
      from: { path: '^ui/' },
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    exclude: { path: '\\.css$' },
  },
};
