export * from './drag-physics';
